#pragma once
#include <grpcpp/grpcpp.h>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin::synthesis_standin {

/// The singing service answered on this machine: metadata as the test fake answers it, waves sung
/// by SingingVoice from the request's oriF0 and energyValue (or the notes' pitches and a steady
/// energy when the request carries none). Stateless; gRPC calls it on its own threads.
class StandinSynthesisService final : public ZW::Singing::ZeriradizuSinging::Service {
public:
    static constexpr int kSampleRate = 44100;
    /// The energy of a frame the request gives none for.
    static constexpr float kDefaultEnergy = 0.6F;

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
};

}  // namespace zerlin::synthesis_standin
