/*
 * Fetches the base metadata of one fragment by giving RunSynthesisCall a builder, a stub method
 * and a setter that belong together. The template arguments fix the request and reply types, so a
 * builder or stub method for another request type would not fit.
 */
#include "models/rendering/plugins/request/wr_request_base_meta_data_plugin.h"

#include "ai/engine/synth_util.h"
#include "models/rendering/plugins/request/internal/synthesis_call.h"
#include "models/rendering/rendering_error_codes.h"

namespace zerlin {

void WRRequestBaseMetaDataPlugin::RequestBaseMetaData(QString request_id,
                                                      std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub,
                                                      std::shared_ptr<FragmentFeature>& fragment, int& error_code,
                                                      int& grpc_code, QString& error_text) {
    // A null fragment or one that already has the reply ends the call before any request is built;
    // the error outputs keep the caller's values.
    if (!fragment || fragment->base_metadata_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{
        kName, kRenderErrorBaseBuild, kRenderErrorBaseCall, nullptr, false, nullptr};
    detail::RunSynthesisCall<ZW::Singing::SingingBaseMetadataRequest, ZW::Singing::MetadataReply>(
        kShape, request_id, std::move(stub), fragment, &CreateBaseMetadataRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingBaseMetadataRequest& r,
           ZW::Singing::MetadataReply* out) { return s.FetchBaseMetadataInput(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::MetadataReply> reply) {
            // Once this is stored, a repeated call for the fragment stops at the check at the top.
            f.set_base_metadata_reply(std::move(reply));
        },
        error_code, grpc_code, error_text);
}

}   // namespace zerlin
