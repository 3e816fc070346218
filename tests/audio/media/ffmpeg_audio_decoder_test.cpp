#include "media/codec/ffmpeg_audio_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QTemporaryDir>

#include "audio/raw/data_source.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/audio_files.h"
#include "audio/support/log_capture.h"
#include "support/non_regular_files.h"
#include "audio/support/wav_bytes.h"

namespace {

using audio::test::MakeWav;
using audio::test::Sine;
using audio::test::TempFolder;
using audio::test::WavSamples;

struct FreeBlock {
    void operator()(float* p) const { std::free(p); }
};
using Block = std::unique_ptr<float, FreeBlock>;

Block Decode(media::FFmpegAudioDecoder& decoder, double seconds, int64_t& count) {
    float* out = nullptr;
    count = decoder.decode(out, seconds);
    return Block(out);
}

/// In a folder of the test's own: two runs of the tests at once must not write one file.
std::string WriteTemp(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(FFmpegAudioDecoderTest, MonoFloatAtTheOutputRateComesThroughUnchanged) {
    const auto samples = Sine(4800, 48000, 440.0, 0.5f);
    const auto wav = MakeWav(samples, 48000, 1);
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat mono{1, 48000, 3};
    ASSERT_TRUE(decoder.openBuffer(wav.data(), wav.size(), &mono));
    int64_t count = 0;
    const Block out = Decode(decoder, 0.1, count);
    ASSERT_EQ(count, 4800);
    for (int64_t i = 0; i < count; ++i) {
        ASSERT_FLOAT_EQ(out.get()[i], samples[static_cast<size_t>(i)]) << i;
    }
}

TEST(FFmpegAudioDecoderTest, ResamplesStereoShortsToMonoFloatAtTheAskedRate) {
    // 0.5 s of a 1 kHz tone at 44.1 kHz, 16-bit stereo, decoded to mono at 48 kHz.
    const auto wav = MakeWav(Sine(22050, 44100, 1000.0, 0.5f, 2), 44100, 2, WavSamples::int16);
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat mono{1, 48000, 3};
    ASSERT_TRUE(decoder.openBuffer(wav.data(), wav.size(), &mono));
    EXPECT_EQ(decoder.getChannels(), 2);
    int64_t count = 0;
    const Block out = Decode(decoder, 0.5, count);
    ASSERT_EQ(count, 24000);
    // Away from the resampler's edges the tone keeps its level. swresample folds two equal
    // channels into one at -3 dB each, so the 0.5 sine comes out at 0.707: RMS 0.5.
    double sum = 0.0;
    for (int64_t i = 2000; i < 22000; ++i) {
        sum += out.get()[i] * out.get()[i];
    }
    EXPECT_NEAR(std::sqrt(sum / 20000.0), 0.5, 0.01);
}

// The vector form gives the caller's block the same samples, trailing zeros of a short stream
// included, and nothing from a decoder that is not open.
TEST(FFmpegAudioDecoderTest, VectorBlockHoldsWhatThePointerBlockHolds) {
    const auto samples = Sine(3000, 48000, 440.0, 0.5f, 2);
    const auto wav = MakeWav(samples, 48000, 2);
    const media::AudioFormat stereo{2, 48000, 3};
    media::FFmpegAudioDecoder by_pointer;
    ASSERT_TRUE(by_pointer.openBuffer(wav.data(), wav.size(), &stereo));
    int64_t pointer_count = 0;
    const Block expected = Decode(by_pointer, 0.1, pointer_count);
    ASSERT_EQ(pointer_count, 9600);

    media::FFmpegAudioDecoder by_vector;
    ASSERT_TRUE(by_vector.openBuffer(wav.data(), wav.size(), &stereo));
    std::vector<float> out{1.0f, 2.0f};  // whatever it held is replaced
    ASSERT_EQ(by_vector.decode(out, 0.1), 9600);
    ASSERT_EQ(out.size(), 9600u);
    EXPECT_EQ(by_vector.decodedSamples(), by_pointer.decodedSamples());
    EXPECT_EQ(by_vector.decodedSamples(), static_cast<int64_t>(samples.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], expected.get()[i]) << i;
    }
    EXPECT_EQ(out.back(), 0.0f);

    by_vector.close();
    EXPECT_EQ(by_vector.decode(out, 0.1), 0);
    EXPECT_TRUE(out.empty());
}

TEST(FFmpegAudioDecoderTest, GarbageBytesFailToOpenAndLeaveTheDecoderClosed) {
    const std::string junk(5000, 'x');
    audio::test::LogCapture log;
    media::FFmpegAudioDecoder decoder;
    EXPECT_FALSE(decoder.openBuffer(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), nullptr));
    EXPECT_TRUE(log.Contains("Could not open input") || log.Contains("Could not find stream"));
    int64_t count = -1;
    const Block out = Decode(decoder, 1.0, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, nullptr);
    decoder.close();  // a second close is harmless
}

TEST(FFmpegAudioDecoderTest, RefusesOutputLayoutsItCannotWrite) {
    // Planar output would need a plane per channel; decode() writes one interleaved block.
    const auto wav = MakeWav(Sine(480, 48000, 440.0, 0.5f), 48000, 1);
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat planar{2, 48000, 8};
    EXPECT_FALSE(decoder.openBuffer(wav.data(), wav.size(), &planar));
}

// Fault fixed: a frame that resamples to more than the one-second conversion buffer used to be
// converted into it whole, writing past its end. A 1 kHz stream makes 2048-sample frames, which
// become about two seconds each at 48 kHz.
TEST(FFmpegAudioDecoderTest, FrameLongerThanTheConversionBufferStopsDecodingCleanly) {
    const auto wav = MakeWav(audio::test::Constant(3000, 0.25f), 1000, 1, WavSamples::int16);
    audio::test::LogCapture log;
    media::FFmpegAudioDecoder decoder;
    const media::AudioFormat mono{1, 48000, 3};
    ASSERT_TRUE(decoder.openBuffer(wav.data(), wav.size(), &mono));
    int64_t count = 0;
    const Block out = Decode(decoder, 3.0, count);
    ASSERT_EQ(count, 144000);
    EXPECT_TRUE(log.Contains("longer than the"));
    EXPECT_EQ(out.get()[count - 1], 0.0f);
}

TEST(FFmpegAudioDecoderTest, FileAtRateKeepsItsChannelsAndDecodesItsWholeDuration) {
    const TempFolder folder;
    const auto path = WriteTemp(folder, "decoder_stereo.wav", MakeWav(Sine(44100, 44100, 220.0, 0.5f, 2), 44100, 2));
    media::FFmpegAudioDecoder decoder;
    ASSERT_TRUE(decoder.openFileAtRate(path, 48000));
    EXPECT_EQ(decoder.getChannels(), 2);
    EXPECT_EQ(decoder.getDuration(), 1000000);
    float* out = nullptr;
    const int64_t count = decoder.decodeAll(out);
    const Block owned(out);
    EXPECT_EQ(count, 2 * 48000);
    std::filesystem::remove(path);
}

TEST(AudioFileDurationTest, ReportsSecondsAndChannelsOrZeroForAMissingFile) {
    const TempFolder folder;
    const auto path = WriteTemp(folder, "duration.wav", MakeWav(Sine(66150, 44100, 220.0, 0.5f, 2), 44100, 2));
    int channels = -1;
    EXPECT_DOUBLE_EQ(audio::sdk::getAudioFileDuration(path, &channels), 1.5);
    EXPECT_EQ(channels, 2);
    EXPECT_DOUBLE_EQ(audio::sdk::getAudioFileDuration(path, nullptr), 1.5);
    std::filesystem::remove(path);

    channels = 7;
    audio::test::LogCapture log;
    EXPECT_EQ(audio::sdk::getAudioFileDuration(path, &channels), 0.0);
    EXPECT_EQ(channels, 7);
    EXPECT_TRUE(log.Contains("Could not open source file"));
}

// FFmpeg opened any path itself: a FIFO held the caller until a writer came, which none ever did.
// Only regular files are opened now, and FFmpeg reads through that descriptor.
class NonRegularFileTest : public ::testing::TestWithParam<zerlin::testing::NonRegularCase> {};

TEST_P(NonRegularFileTest, IsRefusedWithoutBeingOpened) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString made = zerlin::testing::NonRegularPathIn(GetParam().kind, folder.path(), QStringLiteral("take.wav"));
    ASSERT_FALSE(made.isEmpty());
    const std::string path = QFile::encodeName(made).toStdString();
    const zerlin::testing::FifoReaderWatch watch(zerlin::testing::FifoBehind(GetParam().kind, made));

    media::FFmpegAudioDecoder decoder;
    EXPECT_FALSE(decoder.openFile(path, nullptr));
    EXPECT_EQ(decoder.refusal(), media::FileRefusal::notRegular);
    EXPECT_FALSE(decoder.openFileAtRate(path, 48000));
    EXPECT_EQ(decoder.refusal(), media::FileRefusal::notRegular);
    auto problem = audio::sdk::AudioFileProblem::none;
    EXPECT_EQ(audio::sdk::getAudioFileDuration(path, nullptr, &problem), 0.0);
    EXPECT_EQ(problem, audio::sdk::AudioFileProblem::notRegular);
    // What a project's clip decodes through.
    EXPECT_EQ(audio::FileDataSource::Open(path, 48000), nullptr);
    EXPECT_FALSE(watch.ReaderSeen());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularFileTest, ::testing::ValuesIn(zerlin::testing::kNonRegularCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FFmpegAudioDecoderTest, AFileOpensThroughItsDescriptorAndSeeks) {
    // A WAV opened by descriptor decodes the same as before; reading it twice needs the seek.
    const TempFolder folder;
    const auto path = WriteTemp(folder, "decoder_fd.wav", MakeWav(Sine(4410, 44100, 440.0, 0.5f), 44100, 1));
    const media::AudioFormat mono{1, 44100, 3};
    media::FFmpegAudioDecoder decoder;
    ASSERT_TRUE(decoder.openFile(path, &mono));
    EXPECT_EQ(decoder.refusal(), media::FileRefusal::none);
    int64_t count = 0;
    const Block first = Decode(decoder, 0.1, count);
    EXPECT_EQ(count, 4410);
    EXPECT_EQ(decoder.decodedSamples(), 4410);
    ASSERT_TRUE(decoder.openFile(path, &mono));
    const Block second = Decode(decoder, 0.1, count);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), 4410 * sizeof(float)), 0);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

std::atomic<int> g_ffmpeg_warnings{0};

void CountWarnings(void* /*avcl*/, int level, const char* /*fmt*/, va_list /*args*/) {
    if (level <= AV_LOG_WARNING) {
        ++g_ffmpeg_warnings;
    }
}

}  // namespace

TEST(FFmpegAudioDecoderTest, MemoryMp3OpensAsItsFileDoesWithoutWarnings) {
    std::ifstream in(ZERLIN_TEST_MP3, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000U);
    const media::AudioFormat mono{1, 44100, 3};

    media::FFmpegAudioDecoder from_file;
    ASSERT_TRUE(from_file.openFile(ZERLIN_TEST_MP3, &mono));
    float* file_out = nullptr;
    const int64_t file_count = from_file.decodeAll(file_out);
    const Block file_owned(file_out);

    g_ffmpeg_warnings = 0;
    av_log_set_callback(&CountWarnings);
    media::FFmpegAudioDecoder from_memory;
    const bool opened = from_memory.openBuffer(bytes.data(), bytes.size(), &mono);
    av_log_set_callback(&av_log_default_callback);
    ASSERT_TRUE(opened);
    EXPECT_EQ(g_ffmpeg_warnings.load(), 0);
    EXPECT_EQ(from_memory.getDuration(), from_file.getDuration());
    float* memory_out = nullptr;
    const int64_t memory_count = from_memory.decodeAll(memory_out);
    const Block memory_owned(memory_out);
    EXPECT_GT(memory_count, 44100);
    EXPECT_EQ(memory_count, file_count);
}
