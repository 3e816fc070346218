#pragma once

#include <memory>

#include <QString>

#include "models/rendering/wr_plugin_interface.h"
#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

class FragmentFeature;

/// Fetches a sung fragment's base metadata (phone timing and pitch). Stateless; worker-pool threads, one fragment per
/// call. Blocks for the call, at most 30 s.
class WRRequestBaseMetaDataPlugin final : public WRPluginInterface {
public:
    static constexpr const char* kName = "wr_request_base_meta_data_plugin";

    /// Does nothing when the fragment already holds this reply. On failure writes the error code,
    /// the gRPC status code and text and leaves the fragment unchanged; on success touches none.
    void RequestBaseMetaData(QString request_id, std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub> stub,
                             std::shared_ptr<FragmentFeature>& fragment, int& error_code, int& grpc_code,
                             QString& error_text);
};

}   // namespace zerlin
