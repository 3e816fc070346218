// The engine opens FFmpeg when it first decodes, not when the program starts: this program does
// not link FFmpeg itself, so whatever FFmpeg it holds came through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "audio/nodes/piano_node.h"
#include "media/codec/audio_format.h"
#include "media/codec/ffmpeg_audio_decoder.h"
#include "media/codec/ffmpeg_audio_encoder.h"
#include "support/loaded_library.h"

namespace {

using zerlin::testing::LibraryLoaded;

struct Decoded {
    int64_t size = 0;
    int64_t written = 0;
    float peak = 0.0f;
};

Decoded DecodeHalfSecond(const std::vector<uint8_t>& bytes) {
    media::AudioFormat format{};
    format.channels = 2;
    format.sampleRate = 48000;
    format.sampleFormat = 3;
    media::FFmpegAudioDecoder decoder;
    Decoded result;
    if (!decoder.openBuffer(bytes.data(), bytes.size(), &format)) {
        return result;
    }
    std::vector<float> out;
    result.size = decoder.decode(out, 0.5);
    result.written = decoder.decodedSamples();
    decoder.close();
    for (const float v : out) {
        result.peak = std::max(result.peak, std::abs(v));
    }
    return result;
}

// Two threads decode first at the same moment (the piano loader and an export can): the libraries
// load once and both decodes come through.
TEST(FFmpegLoading, TheLibrariesComeWithTheFirstDecodeAndItDecodes) {
    std::ifstream file(ZERLIN_TEST_MP3, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    {
        // Made, closed and destroyed without ever opening anything (the graph's file writer
        // holds such an encoder from the start): nothing of FFmpeg's to free, nothing to load.
        media::FFmpegAudioDecoder decoder;
        decoder.close();
        const media::FFmpegAudioEncoder encoder;
        // The piano is handed its samples at start and decodes none until a key or an editing
        // window asks.
        audio::PianoNode piano(48000);
        EXPECT_TRUE(piano.SetPitchSource(std::vector<char>(bytes.begin(), bytes.end()), 60));
    }
    for (const char* library : {"libavcodec.so", "libavformat.so", "libswresample.so", "libavutil.so"}) {
        EXPECT_FALSE(LibraryLoaded(library)) << library << " was loaded before anything was decoded";
    }
    std::array<Decoded, 2> results;
    std::latch go(2);
    std::vector<std::thread> threads;
    for (Decoded& result : results) {
        threads.emplace_back([&go, &bytes, &result] {
            go.arrive_and_wait();
            result = DecodeHalfSecond(bytes);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    for (const Decoded& result : results) {
        EXPECT_EQ(result.size, 48000);
        EXPECT_EQ(result.written, 48000);
        EXPECT_GT(result.peak, 0.01f) << "the piano note decoded to silence";
    }
    for (const char* library : {"libavcodec.so", "libavformat.so", "libswresample.so", "libavutil.so"}) {
        EXPECT_TRUE(LibraryLoaded(library)) << library;
    }
}

}  // namespace
