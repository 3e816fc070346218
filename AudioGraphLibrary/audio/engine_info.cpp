/*
 * Joins JUCE's version string with the libavformat and libavcodec versions, which are fixed at
 * compile time by the included headers.
 */
#include "audio/engine_info.h"

#include <juce_core/juce_core.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
}

namespace audio {

std::string EngineLibraryVersions() {
    return juce::SystemStats::getJUCEVersion().toStdString() + ", libavformat " + AV_STRINGIFY(LIBAVFORMAT_VERSION) +
           ", libavcodec " + AV_STRINGIFY(LIBAVCODEC_VERSION);
}

}  // namespace audio
