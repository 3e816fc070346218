#pragma once
#include <string>

namespace audio {

/// Versions of the libraries the engine is built on, for the about box and diagnostics.
std::string EngineLibraryVersions();

}  // namespace audio
