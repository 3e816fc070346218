#include "synthesis_standin/standin_service.h"

#include "synthesis_standin/standin_voice.h"
#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::synthesis_standin {

grpc::Status StandinSynthesisService::FetchRapMetadata(grpc::ServerContext* /*context*/,
                                                       const ZW::Singing::RapMetadataRequest* request,
                                                       ZW::Singing::RapMetadataReply* reply) {
    synthesis_answers::AnswerRap(request, reply);
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchBaseMetadataInput(grpc::ServerContext* /*context*/,
                                                             const ZW::Singing::SingingBaseMetadataRequest* request,
                                                             ZW::Singing::MetadataReply* reply) {
    synthesis_answers::AnswerBase(request, reply);
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchAdditionMetadata(
    grpc::ServerContext* /*context*/, const ZW::Singing::SingingAdditionMetadataRequest* request,
    ZW::Singing::MetadataReply* reply) {
    synthesis_answers::AnswerAddition(request, reply);
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchWave(grpc::ServerContext* /*context*/,
                                                const ZW::Singing::SingingRequest* request,
                                                ZW::Singing::WaveReply* reply) {
    const auto& param = request->singingparam();
    const bool use_param = request->isusingsingingparam() && param.framecount() > 0;
    const int frames = use_param ? param.framecount() : synthesis_answers::FrameCount(request->scoretemplate());
    std::vector<float> f0 = synthesis_answers::F0FromNotes(request->scoretemplate(), frames);
    std::vector<float> energy(f0.size(), kDefaultEnergy);
    if (use_param) {
        for (int i = 0; i < frames; ++i) {
            const auto k = static_cast<size_t>(i);
            if (i < param.orif0_size()) {
                f0[k] = param.orif0(i);
            }
            if (i < param.energyvalue_size()) {
                energy[k] = param.energyvalue(i);
            }
        }
    }
    reply->set_wavedata(synthesis_answers::WavFile(SingingVoice(f0, energy, kSampleRate), kSampleRate));
    return grpc::Status::OK;
}

}  // namespace zerlin::synthesis_standin
