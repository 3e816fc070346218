/*
 * Fetches the synthesised wave of one fragment through RunSynthesisCall and stores it as the
 * fragment's wave reply. The metadata replies are not checked here; a caller that needs them first
 * has to see to that order itself.
 */
#include "models/rendering/plugins/request/wr_request_wave_data_plugin.h"

#include "ai/engine/synth_util.h"
#include "models/rendering/plugins/request/internal/synthesis_call.h"
#include "models/rendering/rendering_error_codes.h"

namespace zerlin {

void WRRequestWaveDataPlugin::RequestWaveData(QString request_id,
                                              std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub,
                                              std::shared_ptr<FragmentFeature>& fragment, int& error_code,
                                              int& grpc_code, QString& error_text) {
    // Nothing is requested for a null fragment or one that already has its wave, and the error
    // outputs are not reset.
    if (!fragment || fragment->wave_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{
        kName, kRenderErrorWaveBuild, kRenderErrorWaveCall, nullptr, false, nullptr};
    detail::RunSynthesisCall<ZW::Singing::SingingRequest, ZW::Singing::WaveReply>(
        kShape, request_id, std::move(stub), fragment, &CreateSingingRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingRequest& r,
           ZW::Singing::WaveReply* out) { return s.FetchWave(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::WaveReply> reply) { f.set_wave_reply(std::move(reply)); },
        error_code, grpc_code, error_text);
}

}   // namespace zerlin
