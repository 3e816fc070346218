#pragma once
#include <grpcpp/grpcpp.h>

#include <functional>
#include <string>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin::synthesis_standin {

/// The singing service answered on this machine: metadata as the test fake answers it; waves sung
/// from the request's phones (Mandarin syllables analysed from espeak-ng) at its oriF0, energyValue and
/// apValue, in the voice of the singer it names. A request without phones hums one vowel at its
/// pitch and energy, as does every request when espeak-ng cannot start. gRPC calls it on its own
/// threads; each call is independent, and each ends with one line to the log sink, if any.
class StandinSynthesisService final : public ZW::Singing::ZeriradizuSinging::Service {
public:
    using LogSink = std::function<void(const std::string&)>;

    static constexpr int kSampleRate = 44100;
    /// The energy of a frame the request gives none for.
    static constexpr float kDefaultEnergy = 0.6F;

    explicit StandinSynthesisService(LogSink log = {});

    grpc::Status FetchRapMetadata(grpc::ServerContext* context, const ZW::Singing::RapMetadataRequest* request,
                                  ZW::Singing::RapMetadataReply* reply) override;
    grpc::Status FetchBaseMetadataInput(grpc::ServerContext* context,
                                        const ZW::Singing::SingingBaseMetadataRequest* request,
                                        ZW::Singing::MetadataReply* reply) override;
    grpc::Status FetchAdditionMetadata(grpc::ServerContext* context,
                                       const ZW::Singing::SingingAdditionMetadataRequest* request,
                                       ZW::Singing::MetadataReply* reply) override;
    grpc::Status FetchWave(grpc::ServerContext* context, const ZW::Singing::SingingRequest* request,
                           ZW::Singing::WaveReply* reply) override;

    /// The WAV file (mono, 16 bits, kSampleRate) the service sings for a wave request.
    static std::string SingWave(const ZW::Singing::SingingRequest& request);

private:
    LogSink log_;
};

}  // namespace zerlin::synthesis_standin
