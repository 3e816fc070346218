#pragma once
#include <grpcpp/grpcpp.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "synthesis_standin/standin_voice.h"
#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin::synthesis_standin {

/// The singing service answered on this machine: metadata as the test fake answers it; waves sung
/// from the request's phones (Mandarin syllables analysed from espeak-ng) at its oriF0, energyValue and
/// apValue, in the voice of the singer it names. A request that names no phones at all hums one vowel
/// at its pitch and energy, as does every request when espeak-ng cannot start; silence and breath
/// phones are silent whatever the pitch. A request larger than request_limits.h allows is refused
/// with INVALID_ARGUMENT and the reason; a wave stops being sung once its call is cancelled or past
/// its deadline, or the service is stopping. gRPC calls it on its own threads; each call is
/// independent, and each ends with one line to the log sink, if any.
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

    /// The WAV file (mono, 16 bits, kSampleRate) the service sings for a wave request, whose sizes
    /// the caller has bounded; none when `stop` said so first.
    static std::optional<std::string> SingWave(const ZW::Singing::SingingRequest& request, const StopCheck& stop);
    static std::string SingWave(const ZW::Singing::SingingRequest& request) { return *SingWave(request, {}); }

    /// The process is stopping: waves being sung end within a few milliseconds (UNAVAILABLE), and
    /// later wave requests are refused the same way.
    void Stop() { stopping_ = true; }

private:
    grpc::Status Refused(const char* method, const std::string& why) const;
    bool Stopping(const grpc::ServerContext* context) const;

    LogSink log_;
    std::atomic<bool> stopping_{false};
};

}  // namespace zerlin::synthesis_standin
