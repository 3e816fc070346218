/*
 * Fetches the addition metadata for one fragment through the shared RunSynthesisCall, which is
 * given the request builder, the stub method to call and the setter for the reply. The plugin
 * itself adds only the check for work already done and the error codes for this kind of call.
 */
#include "models/rendering/plugins/request/wr_request_addition_meta_data_plugin.h"

#include "ai/engine/synth_util.h"
#include "models/rendering/plugins/request/internal/synthesis_call.h"
#include "models/rendering/rendering_error_codes.h"

namespace zerlin {

void WRRequestAdditionMetaDataPlugin::RequestAdditionMetaData(
    QString request_id, std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub,
    std::shared_ptr<FragmentFeature>& fragment, int& error_code, int& grpc_code, QString& error_text) {
    // Returns with the three error outputs untouched, so the caller must set them beforehand.
    if (!fragment || fragment->addition_metadata_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{
        kName,  kRenderErrorAdditionBuild, kRenderErrorAdditionCall, "CreateAdditionMetadataRequest failed", true,
        nullptr};
    detail::RunSynthesisCall<ZW::Singing::SingingAdditionMetadataRequest, ZW::Singing::MetadataReply>(
        kShape, request_id, std::move(stub), fragment, &CreateAdditionMetadataRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingAdditionMetadataRequest& r,
           ZW::Singing::MetadataReply* out) { return s.FetchAdditionMetadata(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::MetadataReply> reply) {
            // Base metadata has the same reply type, so this setter is what keeps the two apart.
            f.set_addition_metadata_reply(std::move(reply));
        },
        error_code, grpc_code, error_text);
}

}   // namespace zerlin
