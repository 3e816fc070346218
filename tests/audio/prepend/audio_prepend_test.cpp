#include "audio/prepend/audio_prepend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/support/audio_files.h"
#include "audio/support/wav_bytes.h"
#include "media/codec/ffmpeg_audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using audio::test::DecodeFile;
using audio::test::TempFolder;

constexpr int kRate = 44100;

struct StreamInfo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int channels = 0;
    int64_t bitRate = 0;
};

StreamInfo Probe(const std::string& path) {
    StreamInfo info;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return info;
    }
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* par = format->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                info = {par->codec_id, par->sample_rate, par->ch_layout.nb_channels, par->bit_rate};
                break;
            }
        }
    }
    avformat_close_input(&format);
    return info;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A file of `seconds` of a sine through our own encoder: the path's extension picks the format.
std::string Encode(const TempFolder& folder, const std::string& name, int channels, int format, double seconds,
                   int bitRate = 0) {
    const std::string path = folder.File(name);
    media::FFmpegAudioEncoder encoder;
    if (bitRate > 0) {
        encoder.setBitRate(bitRate);
    }
    EXPECT_TRUE(encoder.open(path, {2, kRate, 8}, {channels, kRate, format}));
    const int total = static_cast<int>(seconds * kRate);
    juce::AudioBuffer<float> block(2, 1024);
    for (int at = 0; at < total; at += 1024) {
        const int n = std::min(1024, total - at);
        juce::AudioBuffer<float> part(2, n);
        for (int i = 0; i < n; ++i) {
            const float v = 0.4f * std::sin(2.0f * static_cast<float>(M_PI) * 330.0f * static_cast<float>(at + i) / kRate);
            part.setSample(0, i, v);
            part.setSample(1, i, 0.5f * v);
        }
        encoder.write(part, at + n >= total);
    }
    encoder.close();
    return path;
}

std::string WriteWav(const TempFolder& folder, const std::string& name, const std::vector<float>& samples, int channels) {
    const auto bytes = audio::test::MakeWav(samples, kRate, channels);
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

size_t FileCount(const TempFolder& folder) {
    const auto dir = std::filesystem::path(folder.File("x")).parent_path();
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(AudioPrependTest, AnMp3KeepsItsFormatAndLastsClipPlusFile) {
    TempFolder folder;
    const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(static_cast<size_t>(kRate), 0.1f), 1);  // 1 s mono
    const auto target = Encode(folder, "song.mp3", 2, 8, 2.0, 192000);
    const StreamInfo before = Probe(target);
    ASSERT_EQ(before.codec, AV_CODEC_ID_MP3);
    const size_t beforeFrames = DecodeFile(target, kRate).size() / 2;

    EXPECT_TRUE(audio::prependAudio(clip, {target}));

    const StreamInfo after = Probe(target);
    EXPECT_EQ(after.codec, AV_CODEC_ID_MP3);
    EXPECT_EQ(after.rate, kRate);
    EXPECT_EQ(after.channels, 2);
    EXPECT_EQ(after.bitRate, before.bitRate);
    const auto samples = DecodeFile(target, kRate);
    const auto frames = static_cast<int64_t>(samples.size() / 2);
    EXPECT_NEAR(frames, static_cast<int64_t>(kRate + beforeFrames), 1152) << "within one MP3 frame";
    // The clip sounds first (the mono clip spread over both sides), the song after it.
    EXPECT_NEAR(samples[2 * (kRate / 2)], 0.1f * M_SQRT1_2, 0.02f);
    EXPECT_EQ(FileCount(folder), 2u);  // no temporary file left behind
}

TEST(AudioPrependTest, AStereoClipOnAMonoWavIsDownmixedAndTheCodecKept) {
    TempFolder folder;
    std::vector<float> stereo;
    for (int i = 0; i < kRate / 2; ++i) {
        stereo.push_back(0.2f);
        stereo.push_back(0.4f);
    }
    const auto clip = WriteWav(folder, "clip.wav", stereo, 2);
    const auto target = Encode(folder, "song.wav", 1, 3, 1.0);  // 32-bit float mono
    ASSERT_EQ(Probe(target).codec, AV_CODEC_ID_PCM_F32LE);

    EXPECT_TRUE(audio::prependAudio(clip, {target}));

    const StreamInfo after = Probe(target);
    EXPECT_EQ(after.codec, AV_CODEC_ID_PCM_F32LE);
    EXPECT_EQ(after.channels, 1);
    int channels = 0;
    const auto samples = DecodeFile(target, kRate, &channels);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(samples.size(), static_cast<size_t>(kRate / 2 + kRate));
    EXPECT_NEAR(samples[100], (0.2f + 0.4f) * M_SQRT1_2, 0.01f);  // the two sides mixed into one
    EXPECT_GT(std::fabs(samples[kRate / 2 + kRate / 4 + 100]), 0.1f);
}

TEST(AudioPrependTest, EmptyArgumentsAreRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(audio::prependAudio("", {"a.wav"}));
    EXPECT_FALSE(audio::prependAudio("clip.wav", {}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Empty paths provided\n"), std::string::npos);
}

TEST(AudioPrependTest, AFailedPrependLeavesTheOriginalByteForByte) {
    TempFolder folder;
    const auto target = Encode(folder, "song.wav", 2, 1, 0.5);
    const auto good = WriteWav(folder, "clip.wav", std::vector<float>(1000, 0.1f), 1);
    const std::string original = Bytes(target);
    const std::string notAudio = folder.File("clip.txt");
    std::ofstream(notAudio) << "not audio at all";

    ::testing::internal::CaptureStderr();
    // One good and two failing files: false overall, the rest still done.
    const auto other = Encode(folder, "other.wav", 2, 1, 0.5);
    EXPECT_FALSE(audio::prependAudio(notAudio, {target}));
    EXPECT_FALSE(audio::prependAudio(good, {folder.File("missing.wav"), other}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to prepend audio: " + target), std::string::npos);
    EXPECT_NE(err.find("file not exists"), std::string::npos);
    EXPECT_NE(err.find("Success: " + other), std::string::npos);

    EXPECT_EQ(Bytes(target), original);
    EXPECT_EQ(FileCount(folder), 4u);  // song, clip, clip.txt, other: nothing temporary
}

TEST(AudioPrependTest, AnExistingFileNamedLikeTheOldTemporaryIsNotTouched) {
    TempFolder folder;
    const auto target = Encode(folder, "song.wav", 2, 1, 0.5);
    const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(1000, 0.1f), 1);
    const std::string bystander = folder.File("tmp_song.wav");
    std::ofstream(bystander) << "someone else's file";
    EXPECT_TRUE(audio::prependAudio(clip, {target}));
    EXPECT_EQ(Bytes(bystander), "someone else's file");
    EXPECT_EQ(FileCount(folder), 3u);
}

}  // namespace
