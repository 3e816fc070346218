// The engine opens FFmpeg when it first decodes, not when the program starts: this program does
// not link FFmpeg itself, so whatever FFmpeg it holds came through the engine.
#include <link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "media/codec/audio_format.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace {

bool Loaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name) != nullptr) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

TEST(FFmpegLoading, TheLibrariesComeWithTheFirstDecodeAndItDecodes) {
    for (const char* library : {"libavcodec.so", "libavformat.so", "libswresample.so", "libavutil.so"}) {
        EXPECT_FALSE(Loaded(library)) << library << " was loaded before anything was decoded";
    }

    std::ifstream file(ZERLIN_TEST_MP3, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    media::AudioFormat format{};
    format.channels = 2;
    format.sampleRate = 48000;
    format.sampleFormat = 3;
    media::FFmpegAudioDecoder decoder;
    ASSERT_TRUE(decoder.openBuffer(bytes.data(), bytes.size(), &format));
    float* out = nullptr;
    const int64_t size = decoder.decode(out, 0.5);
    const std::unique_ptr<float, decltype(&std::free)> block(out, &std::free);
    decoder.close();

    EXPECT_EQ(size, 48000);
    EXPECT_EQ(decoder.decodedSamples(), 48000);
    float peak = 0.0f;
    for (int64_t i = 0; i < size; ++i) {
        peak = std::max(peak, std::abs(out[i]));
    }
    EXPECT_GT(peak, 0.01f) << "the piano note decoded to silence";
    for (const char* library : {"libavcodec.so", "libavformat.so", "libswresample.so", "libavutil.so"}) {
        EXPECT_TRUE(Loaded(library)) << library;
    }
}

}  // namespace
