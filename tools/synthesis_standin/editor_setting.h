#pragma once
#include <string>

namespace zerlin::synthesis_standin {

/// Points the editor of this user at `endpoint` ("host:port"): writes "app_setting"/
/// "synthesis_endpoint" into its "setting.ini" (created readable by the user only). False when
/// the file cannot be written.
bool WriteEditorEndpoint(int argc, char** argv, const std::string& endpoint);

}  // namespace zerlin::synthesis_standin
