/*
 * Checks that the engine's library version string names JUCE 7 and FFmpeg's libavformat.
 */
#include "audio/engine_info.h"

#include <gtest/gtest.h>

TEST(AudioEngineLinkTest, ReportsJuceAndFfmpegVersions) {
    const std::string v = audio::EngineLibraryVersions();
    EXPECT_NE(v.find("JUCE v7"), std::string::npos) << v;
    EXPECT_NE(v.find("libavformat"), std::string::npos) << v;
}
