/*
 * Writes sines and silence through FFmpegAudioEncoder and checks sample formats, WAV headers,
 * frame splitting, timestamps and which files remain on disk. A test sets its options, opens the
 * file, writes planar float stereo, marks the last block or flushes, and closes; files are read
 * back only after close(). The format numbers are FFmpeg's AVSampleFormat values: 1 is 16-bit
 * integer, 2 is 32-bit integer, 3 is float and 8 is planar float. The last test covers StagedFile,
 * which must not replace a write-protected target.
 */
#include "media/codec/ffmpeg_audio_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/support/audio_files.h"
#include "audio/support/full_disk.h"
#include "audio/support/log_capture.h"
#include "media/codec/staged_file.h"

namespace audio::test {
namespace {

using media::AudioFormat;
using media::FFmpegAudioEncoder;

// Used for input, output and decoding alike, so no resampling blurs the comparisons and half a
// second is exactly 24000 frames.
constexpr int kEncoderRate = 48000;

/// Feeds `seconds` of a 440 Hz sine (left, and at half level right), planar, in blocks of `block`.
void FeedSine(FFmpegAudioEncoder& encoder, double seconds, int block = 256, float amplitude = 0.5f) {
    const int total = static_cast<int>(seconds * kEncoderRate);
    juce::AudioBuffer<float> buffer(2, block);
    for (int done = 0; done < total;) {
        // The last block may be short: 0.5 s is 24000 frames, 93 blocks of 256 and one of 192.
        const int n = std::min(block, total - done);
        for (int i = 0; i < n; ++i) {
            // The phase comes from the position in the whole signal, not in the block, so the sine
            // runs on without a jump between blocks.
            const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (done + i) / kEncoderRate));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, 0.5f * v);
        }
        done += n;
        // The last argument is true for the final block alone and lets the encoder send a frame
        // that is not full. With no samples to write, the loop never runs and no end is signalled.
        encoder.write(buffer.getArrayOfReadPointers(), 2, n, done == total);
    }
}

TEST(FFmpegAudioEncoderTest, OutputFormatFollowsTheExtensionExactly) {
    struct Case {
        std::string path;
        int channels;
        int bits;
        int format;
        bool bitRate;
    };
    // The match is case-sensitive, a bare "wav" counts as the extension, and a dot in a folder
    // name does not. For WAV the number is a bit depth, and 20 has no format. For MP3 and M4A it
    // is a bit rate, and the channel count decides: 3 for mono, 8 for stereo.
    const std::vector<Case> cases{
        {"x.wav", 2, 16, 1, false},     {"x.wav", 2, 24, 2, false},     {"x.wav", 2, 32, 3, false},
        {"x.wav", 2, 20, -1, false},    {"x.mp3", 1, 320000, 3, true},  {"x.mp3", 2, 320000, 8, true},
        {"x.m4a", 1, 128000, 3, true},  {"x.m4a", 2, 128000, 8, true},  {"x.WAV", 2, 24, -1, false},
        {"x.Mp3", 2, 128000, -1, false}, {"wav", 2, 16, 1, false},       {"noextension", 2, 16, -1, false},
        {"dir.mp3/x", 2, 128000, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FFmpegAudioEncoder::SampleFormatFor(c.path, c.channels, c.bits), c.format) << c.path;
        EXPECT_EQ(FFmpegAudioEncoder::UsesBitRate(c.path), c.bitRate) << c.path;
    }
}

TEST(FFmpegAudioEncoderTest, WritesPlayableFilesInEveryFormat) {
    TempFolder folder;
    struct Case {
        std::string name;
        int channels;
        int format;
        bool exact;  // PCM keeps the samples
    };
    const std::vector<Case> cases{
        {"s16.wav", 2, 1, true}, {"s32.wav", 2, 2, true}, {"f32.wav", 2, 3, true}, {"mono.wav", 1, 3, true},
        {"a.mp3", 2, 8, false},  {"a.m4a", 2, 8, false},  {"mono.m4a", 1, 3, false},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        FFmpegAudioEncoder encoder;
        encoder.setBitRate(192000);
        // The first format describes what is written, the second what the file holds. Input is
        // stereo in each case, so the mono files also cover the mix down to one channel.
        ASSERT_TRUE(encoder.open(path, {2, kEncoderRate, 8}, {c.channels, kEncoderRate, c.format})) << c.name;
        FeedSine(encoder, 1.0);
        encoder.close();
        int channels = 0;
        const auto samples = DecodeFile(path, kEncoderRate, &channels);
        EXPECT_EQ(channels, c.channels) << c.name;
        // Lossy codecs may add or lose samples at the ends, so 95 % of the length is enough: 91200
        // values for stereo.
        ASSERT_GE(samples.size(), static_cast<size_t>(0.95 * kEncoderRate * c.channels)) << c.name;
        // Half a second in, the left channel still carries the sine.
        const size_t at = static_cast<size_t>(kEncoderRate / 2) * static_cast<size_t>(c.channels);
        float peak = 0.0f;
        // Stepping by the channel count stays on the left channel. In stereo this covers 1000
        // frames, about nine periods of 440 Hz, so a peak is sure to be among them.
        for (size_t i = at; i < at + 2000 && i < samples.size(); i += static_cast<size_t>(c.channels)) {
            peak = std::max(peak, std::fabs(samples[i]));
        }
        // Mono is left out because it holds a mix of both channels, and the lossy files because
        // their samples change.
        if (c.exact && c.channels == 2) {
            // Frame 24000 falls after 220 whole periods, where the sine crosses zero at its
            // steepest. A shift of one frame would give about 0.029, far outside the tolerance of
            // 0.001.
            const float expected = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (kEncoderRate / 2) / kEncoderRate));
            EXPECT_NEAR(samples[at], expected, 1e-3) << c.name;
        }
        EXPECT_GT(peak, 0.2f) << c.name;
    }
}

TEST(FFmpegAudioEncoderTest, WavHeadersCarryTheBitDepthAsked) {
    TempFolder folder;
    struct Case {
        int bits;    // as the export hands it over
        int format;  // the sample format asked of the encoder
        int headerBits;
        int kind;  // 1 integer PCM, 3 float
        // Wider than one step of the integer depth: about 3.1e-5 at 16 bits and 1.2e-7 at 24.
        // Float must come back exactly.
        float tolerance;
    };
    // "32 bit" is float, as audio tools mean it; it had become 32-bit integer PCM.
    const std::vector<Case> cases{
        {16, FFmpegAudioEncoder::SampleFormatFor("x.wav", 2, 16), 16, 1, 1e-4f},
        {24, FFmpegAudioEncoder::SampleFormatFor("x.wav", 2, 24), 24, 1, 1e-6f},
        {32, FFmpegAudioEncoder::SampleFormatFor("x.wav", 2, 32), 32, 3, 0.0f},
        {0, 2, 32, 1, 1e-6f},  // the integer format asked for directly still works
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string path = folder.File("bits" + std::to_string(c.bits) + ".wav");
        FFmpegAudioEncoder encoder;
        // Sample format 2 serves both the 24-bit and the 32-bit integer case, so the format alone
        // cannot tell them apart; this value makes the header say 24. With 0 the header follows
        // the format and says 32.
        encoder.setBitsPerSample(c.bits);
        ASSERT_TRUE(encoder.open(path, {2, kEncoderRate, 8}, {2, kEncoderRate, c.format}));
        FeedSine(encoder, 0.5);
        encoder.close();
        const WavInfo info = ReadWavInfo(path);
        EXPECT_EQ(info.bitsPerSample, c.headerBits);
        EXPECT_EQ(info.sampleKind, c.kind);
        EXPECT_EQ(info.frames, kEncoderRate / 2);
        const auto samples = DecodeFile(path, kEncoderRate);
        // 24000 frames of two channels make 48000 values, which happens to equal the sample rate.
        ASSERT_EQ(samples.size(), static_cast<size_t>(kEncoderRate));
        const int at = 1000;  // left channel, well inside the sine
        const float expected = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * at / kEncoderRate));
        EXPECT_NEAR(samples[2 * at], expected, c.tolerance);
    }
}

TEST(FFmpegAudioEncoderTest, ADiskThatFillsAfterOpenFailsTheFileAndRemovesIt) {
    TempFolder folder;
    struct Case {
        std::string name;
        int format;
        double before;  // seconds written before the disk fills
    };
    // The disk fills in the middle of the song, or right after the header with only a short last
    // block to come, whose bytes are still buffered when the trailer fails.
    const std::vector<Case> cases{
        {"a.wav", 1, 0.2}, {"b.mp3", 8, 0.2}, {"c.m4a", 8, 0.2}, {"tail.wav", 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        LogCapture log;
        FFmpegAudioEncoder encoder;
        ASSERT_TRUE(encoder.open(path, {2, kEncoderRate, 8}, {2, kEncoderRate, c.format}));
        if (c.before > 0.0) {
            FeedSine(encoder, c.before);
        }
        // Filled only after open() has succeeded, so the failure has to come from a later write or
        // from close().
        ASSERT_GE(FillDiskUnder(path), 1);
        if (c.before > 0.0) {
            // Two seconds are enough data for the failure to show while writing, before close().
            FeedSine(encoder, 2.0);
            EXPECT_TRUE(encoder.failed());
        } else {
            juce::AudioBuffer<float> block(2, 100);
            block.clear();
            encoder.write(block, true);
        }
        // In the tail case the failure may appear only here, when buffered bytes and the trailer
        // go out, so failed() is asked again afterwards. It keeps its answer after the file is
        // closed and removed.
        encoder.close();
        EXPECT_TRUE(encoder.failed());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(log.Errors().empty());
    }
    // The next file on the same encoder starts clean.
    FFmpegAudioEncoder encoder;
    // Uses a path whose earlier file failed and was removed. No audio is written, yet the file
    // must remain after close(), because an empty file is not a failed one.
    ASSERT_TRUE(encoder.open(folder.File("c.m4a"), {2, kEncoderRate, 8}, {2, kEncoderRate, 8}));
    EXPECT_FALSE(encoder.failed());
    encoder.close();
    EXPECT_TRUE(std::filesystem::exists(folder.File("c.m4a")));
}

TEST(FFmpegAudioEncoderTest, UnknownExtensionsFailAtTheCodecAndLeaveNoFile) {
    TempFolder folder;
    for (const std::string name : {"x.WAV", "x.flac"}) {
        LogCapture log;
        FFmpegAudioEncoder encoder;
        // -1 is what SampleFormatFor() gives for "x.WAV"; open() must get as far as the codec and
        // fail there, with its message in the log.
        EXPECT_FALSE(encoder.open(folder.File(name), {2, kEncoderRate, 8}, {2, kEncoderRate, -1})) << name;
        EXPECT_TRUE(log.Contains("Could not open output codec, error ")) << name;
        EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name;
        encoder.write(juce::AudioBuffer<float>(2, 256), true);  // harmless on a closed encoder
    }
    FFmpegAudioEncoder encoder;
    // The sample format is a valid one this time, so the missing extension alone makes open()
    // fail.
    EXPECT_FALSE(encoder.open(folder.File("noextension"), {2, kEncoderRate, 8}, {2, kEncoderRate, 1}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("noextension")));
}

TEST(FFmpegAudioEncoderTest, MonoMp3InAnUnlistedFormatFallsBackToTheCodecsFirst) {
    TempFolder folder;
    LogCapture log;
    FFmpegAudioEncoder encoder;
    // 3 is what SampleFormatFor() returns for a mono MP3, so this fallback is the ordinary route
    // of such an export and open() must still succeed.
    ASSERT_TRUE(encoder.open(folder.File("mono.mp3"), {2, kEncoderRate, 8}, {1, kEncoderRate, 3}));
    // The fallback is logged, but the check at the end requires that it is not logged as an error.
    EXPECT_TRUE(log.Contains("Could not support sampleFormat 3"));
    FeedSine(encoder, 0.5);
    encoder.close();
    EXPECT_FALSE(encoder.failed());
    EXPECT_FALSE(DecodeFile(folder.File("mono.mp3"), kEncoderRate).empty());
    // The usual mono export, fallback and trailer included: nothing for the error log.
    EXPECT_TRUE(log.Errors().empty()) << ::testing::PrintToString(log.Errors());
}

TEST(FFmpegAudioEncoderTest, AacTakesWholeFramesThenAShortLastOne) {
    TempFolder folder;
    FFmpegAudioEncoder encoder;
    ASSERT_TRUE(encoder.open(folder.File("a.m4a"), {2, kEncoderRate, 8}, {2, kEncoderRate, 8}));
    EXPECT_EQ(encoder.getFrameSize(), 1024);
    juce::AudioBuffer<float> block(2, 100);
    block.clear();
    for (int call = 1; call <= 24; ++call) {
        encoder.write(block, false);
        // Integer division gives the number of full frames: 0 after ten calls (1000 samples), 1
        // after eleven (1100), 2 from call 21 on (2100).
        EXPECT_EQ(encoder.framesSent(), call * 100 / 1024) << call;
    }
    encoder.write(block, true);  // 2500 samples in all: 1024 + 1024 + 452
    EXPECT_EQ(encoder.framesSent(), 3);
    // Timestamps count samples per channel, not frames sent, so the short last frame adds 452 and
    // not 1024.
    EXPECT_EQ(encoder.nextTimestamp(), 2500);
    encoder.close();
}

TEST(FFmpegAudioEncoderTest, EncodersOpenTogetherKeepTheirOwnTimestamps) {
    TempFolder folder;
    FFmpegAudioEncoder a;
    FFmpegAudioEncoder b;
    ASSERT_TRUE(a.open(folder.File("a.m4a"), {2, kEncoderRate, 8}, {2, kEncoderRate, 8}));
    ASSERT_TRUE(b.open(folder.File("b.wav"), {2, kEncoderRate, 8}, {2, kEncoderRate, 1}));
    juce::AudioBuffer<float> block(2, 1024);
    block.clear();
    // Encoder a writes first, so that a counter shared by both would show: b would stand at 1024
    // before its own first write and at 2048 after it.
    a.write(block, false);
    EXPECT_EQ(a.nextTimestamp(), 1024);
    EXPECT_EQ(b.nextTimestamp(), 0);
    b.write(block, false);
    EXPECT_EQ(b.nextTimestamp(), 1024);  // its first frame was stamped 0, not after a's
    a.close();
    b.close();
}

TEST(FFmpegAudioEncoderTest, FlushKeepsTheTailAndACancelledFileIsRemoved) {
    TempFolder folder;
    {
        FFmpegAudioEncoder encoder;
        ASSERT_TRUE(encoder.open(folder.File("kept.wav"), {2, kEncoderRate, 8}, {2, kEncoderRate, 1}));
        juce::AudioBuffer<float> block(2, 1000);
        block.clear();
        encoder.write(block, false);  // 1000 samples: no whole frame of 1024 yet
        // The block was not marked as the last one, so flush() has to send the 1000 samples still
        // held back.
        encoder.flush();
        encoder.close();
        EXPECT_EQ(ReadWavInfo(folder.File("kept.wav")).frames, 1000);
    }
    FFmpegAudioEncoder encoder;
    ASSERT_TRUE(encoder.open(folder.File("cancelled.wav"), {2, kEncoderRate, 8}, {2, kEncoderRate, 1}));
    FeedSine(encoder, 0.2);
    // Set before close(), which then removes the file even though its samples were written without
    // an error.
    encoder.setCancelled(true);
    encoder.close();
    EXPECT_FALSE(std::filesystem::exists(folder.File("cancelled.wav")));
}

// An export replaced a file its owner had made read-only, where a save refuses it.
TEST(StagedFileTest, AWriteProtectedTargetIsNeverReplaced) {
    namespace fs = std::filesystem;
    // A folder of its own: two runs of this test at once must not share one.
    TempFolder temp;
    const fs::path target = temp.File("mix.wav");
    const fs::path folder = target.parent_path();
    std::ofstream(target) << "the user's own mix";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Replacing a file by a rename needs write permission on the folder, not on the file, so the
    // system would not stop it; the target's own permissions have to be checked.
    ASSERT_TRUE(media::isWriteProtected(target.string()));

    media::StagedFile staged(target.string());
    ASSERT_FALSE(staged.path().empty());
    std::ofstream(staged.path()) << "a new export";
    // commit() must refuse and leave both the content and the permissions of the target as they
    // were.
    EXPECT_FALSE(staged.commit());
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own mix");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
    // One entry is the target itself. `staged` is still in scope, so the refused commit() must
    // already have deleted its file, without waiting for the destructor.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "the staged file is gone";

    // With the owner's write permission back, the same path no longer counts as protected, so the
    // answer follows the current permissions.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(media::isWriteProtected(target.string()));
}

}  // namespace
}  // namespace audio::test
