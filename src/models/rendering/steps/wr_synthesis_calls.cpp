/*
 * Fetches the four kinds of service reply for a fragment. The methods share one pattern: return if
 * the reply is already there, otherwise give RunSynthesisCall a shape with the method and error
 * codes, a request builder, the stub call to make and a setter that stores the reply on the
 * fragment. The stored reply is also the mark that the call is done. So when a fragment is run
 * again after only its wave failed, the other calls return at once and the wave alone is fetched.
 */
#include "models/rendering/steps/wr_synthesis_calls.h"

#include "ai/engine/synth_util.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/steps/internal/synthesis_call.h"

namespace zerlin {

void WRSynthesisCalls::RequestBaseMetaData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                                           int& error_code, int& grpc_code, QString& error_text) const {
    // An early return leaves error_code, grpc_code and error_text as they were, so the caller has
    // to set them to a success state beforehand. This holds for the other three methods too.
    if (!fragment || fragment->base_metadata_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{
        SynthesisMethod::kBaseMetadata, kRenderErrorBaseBuild, kRenderErrorBaseCall, nullptr, false, nullptr};
    // The request type has to agree with both the builder and the stub method in the lambda; the
    // reply type has to agree with the stub method and the setter.
    detail::RunSynthesisCall<ZW::Singing::SingingBaseMetadataRequest, ZW::Singing::MetadataReply>(
        kShape, request_id, std::move(stub), fragment, &CreateBaseMetadataRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingBaseMetadataRequest& r,
           ZW::Singing::MetadataReply* out) { return s.FetchBaseMetadataInput(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::MetadataReply> reply) {
            f.set_base_metadata_reply(std::move(reply));
        },
        error_code, grpc_code, error_text);
}

// Checks only for a stored rap reply, not is_rap, so choosing between this and RequestBaseMetaData
// is up to the caller. The reply has its own type and its own place on the fragment, which
// WRDeliveryStep and WRMergeStep read when is_rap is set.
void WRSynthesisCalls::RequestRapMetaData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                                          int& error_code, int& grpc_code, QString& error_text) const {
    if (!fragment || fragment->rap_metadata_reply()) {
        return;
    }
    LOG(INFO) << "zerlin::WRRequestRapMetaDataPlugin::RequestRapMetaData";
    // Uses the same two error codes as the base call, so the code alone does not tell which of the
    // two failed.
    static constexpr detail::SynthesisCallShape kShape{
        SynthesisMethod::kRapMetadata,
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

void WRSynthesisCalls::RequestAdditionMetaData(QString request_id, StubPtr stub,
                                               std::shared_ptr<FragmentFeature>& fragment, int& error_code,
                                               int& grpc_code, QString& error_text) const {
    if (!fragment || fragment->addition_metadata_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{SynthesisMethod::kAdditionMetadata,
                                                       kRenderErrorAdditionBuild,
                                                       kRenderErrorAdditionCall,
                                                       "CreateAdditionMetadataRequest failed",
                                                       true,
                                                       nullptr};
    detail::RunSynthesisCall<ZW::Singing::SingingAdditionMetadataRequest, ZW::Singing::MetadataReply>(
        kShape, request_id, std::move(stub), fragment, &CreateAdditionMetadataRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingAdditionMetadataRequest& r,
           ZW::Singing::MetadataReply* out) { return s.FetchAdditionMetadata(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::MetadataReply> reply) {
            f.set_addition_metadata_reply(std::move(reply));
        },
        error_code, grpc_code, error_text);
}

// WRMergeStep clears the wave reply of an old fragment whose parameters changed and gives the new
// one none, which is what lets this call go ahead for it.
void WRSynthesisCalls::RequestWaveData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                                       int& error_code, int& grpc_code, QString& error_text) const {
    if (!fragment || fragment->wave_reply()) {
        return;
    }
    static constexpr detail::SynthesisCallShape kShape{
        SynthesisMethod::kWave, kRenderErrorWaveBuild, kRenderErrorWaveCall, nullptr, false, nullptr};
    detail::RunSynthesisCall<ZW::Singing::SingingRequest, ZW::Singing::WaveReply>(
        kShape, request_id, std::move(stub), fragment, &CreateSingingRequest,
        [](detail::SynthesisStub& s, grpc::ClientContext* c, const ZW::Singing::SingingRequest& r,
           ZW::Singing::WaveReply* out) { return s.FetchWave(c, r, out); },
        [](FragmentFeature& f, std::shared_ptr<ZW::Singing::WaveReply> reply) { f.set_wave_reply(std::move(reply)); },
        error_code, grpc_code, error_text);
}

}   // namespace zerlin
