/*
 * Fetches the rap counterpart of the base metadata through RunSynthesisCall. The reply has its own
 * type and its own place on the fragment, so it neither fills nor checks the base metadata reply.
 */
#include "models/rendering/plugins/request/wr_request_rap_meta_data_plugin.h"

#include "ai/engine/synth_util.h"
#include "models/rendering/plugins/request/internal/synthesis_call.h"
#include "models/rendering/rendering_error_codes.h"

namespace zerlin {

void WRRequestRapMetaDataPlugin::RequestRapMetaData(QString request_id,
                                                    std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub,
                                                    std::shared_ptr<FragmentFeature>& fragment, int& error_code,
                                                    int& grpc_code, QString& error_text) {
    // Comes before the log line, so calls that have nothing to fetch leave no entry.
    if (!fragment || fragment->rap_metadata_reply()) {
        return;
    }
    LOG(INFO) << "zerlin::WRRequestRapMetaDataPlugin::RequestRapMetaData";
    // Uses the same build and call error codes as the base metadata request, so an error code
    // alone does not tell a rap fragment from a sung one. Code that must distinguish them has to
    // look at the fragment.
    static constexpr detail::SynthesisCallShape kShape{
        kName,
        kRenderErrorBaseBuild,
        kRenderErrorBaseCall,
        "CreateRapBaseMetadataRequest failed",
        true,
        "zerlin::WRRequestRapMetaDataPlugin::RequestRapMetaData Success!!!"};
    detail::RunSynthesisCall<ZW::Singing::RapMetadataRequest, ZW::Singing::RapMetadataReply>(
        kShape, request_id, std::move(stub), fragment, &CreateRapBaseMetadataRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::RapMetadataRequest& r,
           ZW::Singing::RapMetadataReply* out) { return s.FetchRapMetadata(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::RapMetadataReply> reply) {
            f.set_rap_metadata_reply(std::move(reply));
        },
        error_code, grpc_code, error_text);
}

}   // namespace zerlin
