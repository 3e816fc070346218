#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zerlin::standin {

/// Points the editor of this user at a local stand-in: writes each value under its key
/// ("group/key") into the editor's "setting.ini" (created readable by the user only). False
/// when the file cannot be written.
bool WriteEditorSettings(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace zerlin::standin
