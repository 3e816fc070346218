#include "audio/prepend/audio_prepend.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/support/audio_files.h"
#include "audio/support/wav_bytes.h"
#include "media/codec/ffmpeg_audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

using audio::test::DecodeFile;
using audio::test::TempFolder;

constexpr int kPrependRate = 44100;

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

/// The file as a player hears it: FFmpeg's own decoding, which skips the encoder delay and the
/// end padding a file's header (MP3) or edit list (M4A) declares, as interleaved float at the
/// file's rate. (The engine's decoder plays every decoded sample.)
std::vector<float> DecodeGapless(const std::string& path, int* channels = nullptr) {
    std::vector<float> out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                           : -1;
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    if (decoder != nullptr && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (swr == nullptr) {
                    swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                        &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                    if (channels != nullptr) {
                        *channels = frame->ch_layout.nb_channels;
                    }
                }
                const size_t at = out.size();
                out.resize(at + static_cast<size_t>(frame->nb_samples * frame->ch_layout.nb_channels));
                auto* target = reinterpret_cast<uint8_t*>(out.data() + at);
                swr_convert(swr, &target, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                drain();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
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
    EXPECT_TRUE(encoder.open(path, {2, kPrependRate, 8}, {channels, kPrependRate, format}));
    const int total = static_cast<int>(seconds * kPrependRate);
    juce::AudioBuffer<float> block(2, 1024);
    for (int at = 0; at < total; at += 1024) {
        const int n = std::min(1024, total - at);
        juce::AudioBuffer<float> part(2, n);
        for (int i = 0; i < n; ++i) {
            const float v = 0.4f * std::sin(2.0f * static_cast<float>(M_PI) * 330.0f * static_cast<float>(at + i) / kPrependRate);
            part.setSample(0, i, v);
            part.setSample(1, i, 0.5f * v);
        }
        encoder.write(part, at + n >= total);
    }
    encoder.close();
    return path;
}

std::string WriteWav(const TempFolder& folder, const std::string& name, const std::vector<float>& samples, int channels) {
    const auto bytes = audio::test::MakeWav(samples, kPrependRate, channels);
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

/// Root mean square of a - b over `count` interleaved values from the given offsets.
double RmsDifference(const std::vector<float>& a, size_t fromA, const std::vector<float>& b, size_t fromB, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double d = a[fromA + i] - b[fromB + i];
        sum += d * d;
    }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

size_t FileCount(const TempFolder& folder) {
    const auto dir = std::filesystem::path(folder.File("x")).parent_path();
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(AudioPrependTest, AnMp3KeepsItsFormatAndLastsClipPlusFile) {
    TempFolder folder;
    const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(static_cast<size_t>(kPrependRate), 0.1f), 1);  // 1 s mono
    const auto target = Encode(folder, "song.mp3", 2, 8, 2.0, 192000);
    const StreamInfo before = Probe(target);
    ASSERT_EQ(before.codec, AV_CODEC_ID_MP3);
    const size_t beforeFrames = DecodeGapless(target).size() / 2;

    EXPECT_TRUE(audio::prependAudio(clip, {target}));

    const StreamInfo after = Probe(target);
    EXPECT_EQ(after.codec, AV_CODEC_ID_MP3);
    EXPECT_EQ(after.rate, kPrependRate);
    EXPECT_EQ(after.channels, 2);
    EXPECT_EQ(after.bitRate, before.bitRate);
    const auto samples = DecodeGapless(target);
    const auto frames = static_cast<int64_t>(samples.size() / 2);
    EXPECT_NEAR(frames, static_cast<int64_t>(kPrependRate + beforeFrames), 1152) << "within one MP3 frame";
    // The clip sounds first (the mono clip spread over both sides), the song after it.
    EXPECT_NEAR(samples[2 * (kPrependRate / 2)], 0.1f * M_SQRT1_2, 0.02f);
    EXPECT_EQ(FileCount(folder), 2u);  // no temporary file left behind
}

TEST(AudioPrependTest, AStereoClipOnAMonoWavIsDownmixedAndTheCodecKept) {
    TempFolder folder;
    std::vector<float> stereo;
    for (int i = 0; i < kPrependRate / 2; ++i) {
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
    const auto samples = DecodeFile(target, kPrependRate, &channels);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(samples.size(), static_cast<size_t>(kPrependRate / 2 + kPrependRate));
    EXPECT_NEAR(samples[100], (0.2f + 0.4f) * M_SQRT1_2, 0.01f);  // the two sides mixed into one
    EXPECT_GT(std::fabs(samples[kPrependRate / 2 + kPrependRate / 4 + 100]), 0.1f);
}

// The joined file decodes to the clip, then the original audio: same codec, rate and channels,
// and the sample count of both (plus, for MP3 and M4A, the file's own encoder delay, which
// decoders skip only at the start of a file). The file's encoded data is kept, so its part
// decodes to what it did before (for M4A all but the first frames, which overlap the clip's).
struct JoinCase {
    const char* name;
    int channels;
    int format;
    int bitRate;
    AVCodecID codec;
    int64_t seam;           // samples between the clip and the file
    double clipTolerance;   // RMS of the clip's part against the clip (0.3 peak), resampled apart
    double fileTolerance;   // RMS of the file's part against the original's decoding
};

class AudioPrependJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(AudioPrependJoinTest, DecodesToTheClipThenTheOriginal) {
    const JoinCase& c = GetParam();
    TempFolder folder;
    // A 48 kHz stereo clip of 1.3 s: resampled and, for a mono file, mixed down.
    std::vector<float> clipSamples;
    for (int i = 0; i < 62400; ++i) {
        const float v = 0.3f * std::sin(2.0f * static_cast<float>(M_PI) * 440.0f * static_cast<float>(i) / 48000.0f);
        clipSamples.push_back(v);
        clipSamples.push_back(v);
    }
    const auto bytes = audio::test::MakeWav(clipSamples, 48000, 2);
    const std::string clip = folder.File("clip.wav");
    std::ofstream(clip, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    const auto target = Encode(folder, c.name, c.channels, c.format, 2.5, c.bitRate);
    ASSERT_EQ(Probe(target).codec, c.codec);
    const auto original = DecodeGapless(target);
    const auto clipAlone = DecodeFile(clip, kPrependRate);
    ASSERT_FALSE(original.empty());

    EXPECT_TRUE(audio::prependAudio(clip, {target}));

    const StreamInfo after = Probe(target);
    EXPECT_EQ(after.codec, c.codec);
    EXPECT_EQ(after.rate, kPrependRate);
    EXPECT_EQ(after.channels, c.channels);
    int channels = 0;
    const auto joined = DecodeGapless(target, &channels);
    ASSERT_EQ(channels, c.channels);
    const auto clipFrames = static_cast<int64_t>(clipAlone.size() / 2);
    const auto fileFrames = static_cast<int64_t>(original.size()) / c.channels;
    const auto joinedFrames = static_cast<int64_t>(joined.size()) / c.channels;
    ASSERT_EQ(joinedFrames, clipFrames + c.seam + fileFrames);

    // The clip, on one channel (both sides carry the same signal).
    std::vector<float> clipPart;
    std::vector<float> clipLeft;
    for (int64_t i = 0; i < clipFrames; ++i) {
        clipPart.push_back(joined[static_cast<size_t>(i * c.channels)]);
        clipLeft.push_back(clipAlone[static_cast<size_t>(2 * i)] * (c.channels == 1 ? static_cast<float>(M_SQRT2) : 1.0f));
    }
    EXPECT_LT(RmsDifference(clipPart, 0, clipLeft, 0, clipLeft.size()), c.clipTolerance);
    // Nothing in the seam but silence.
    for (int64_t i = clipFrames * c.channels; i < (clipFrames + c.seam) * c.channels; ++i) {
        ASSERT_LT(std::fabs(joined[static_cast<size_t>(i)]), 0.01f) << "at " << i;
    }
    EXPECT_LE(RmsDifference(joined, static_cast<size_t>((clipFrames + c.seam) * c.channels), original, 0, original.size()),
              c.fileTolerance);
    EXPECT_EQ(FileCount(folder), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioPrependJoinTest,
    ::testing::Values(JoinCase{"stereo.mp3", 2, 8, 192000, AV_CODEC_ID_MP3, 1105, 0.01, 0.0},
                      JoinCase{"mono.mp3", 1, 3, 128000, AV_CODEC_ID_MP3, 1105, 0.03, 0.0},
                      JoinCase{"int16.wav", 2, 1, 0, AV_CODEC_ID_PCM_S16LE, 0, 0.01, 0.0},
                      JoinCase{"float.wav", 1, 3, 0, AV_CODEC_ID_PCM_F32LE, 0, 0.01, 0.0},
                      JoinCase{"stereo.m4a", 2, 8, 192000, AV_CODEC_ID_AAC, 1024, 0.01, 0.001}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(AudioPrependTest, AnMp3WithoutItsGaplessHeaderIsReEncoded) {
    TempFolder folder;
    const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(static_cast<size_t>(kPrependRate / 2), 0.1f), 1);
    const auto target = Encode(folder, "song.mp3", 2, 8, 1.0, 192000);
    // Drop the "Info" frame: without the encoder delay the frames cannot be joined exactly.
    std::string bytes = Bytes(target);
    const size_t id3 = bytes.compare(0, 3, "ID3") == 0
                           ? 10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 |
                                   size_t(static_cast<uint8_t>(bytes[9])))
                           : 0;
    const size_t info = bytes.find("Info");
    ASSERT_NE(info, std::string::npos);
    const size_t firstAudio = bytes.find("\xFF\xFB", info);
    ASSERT_NE(firstAudio, std::string::npos);
    bytes.erase(id3, firstAudio - id3);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
    // Without the header its delay and padding play as part of the file.
    const auto before = static_cast<int64_t>(DecodeGapless(target).size() / 2);

    EXPECT_TRUE(audio::prependAudio(clip, {target}));

    EXPECT_EQ(Probe(target).codec, AV_CODEC_ID_MP3);
    const auto frames = static_cast<int64_t>(DecodeGapless(target).size() / 2);
    EXPECT_NEAR(frames, kPrependRate / 2 + before, 1152);
    EXPECT_NE(Bytes(target).find("Info"), std::string::npos) << "written anew by the muxer";
}

// A write that fails half-way (here: the file size limit) leaves the original as it was, removes
// the temporary file and reports the failure, on the joining paths as on the re-encode.
TEST(AudioPrependTest, AFailedWriteLeavesTheOriginalAndIsReported) {
    struct Case {
        const char* name;
        int channels;
        int format;
        double seconds;
    };
    for (const Case& c : {Case{"song.mp3", 2, 8, 1.0}, Case{"song.wav", 2, 1, 0.5}, Case{"song.m4a", 2, 8, 1.0}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(static_cast<size_t>(kPrependRate), 0.1f), 1);
        const auto target = Encode(folder, c.name, c.channels, c.format, c.seconds, 192000);
        const std::string original = Bytes(target);
        ASSERT_FALSE(original.empty());

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = original.size();  // the joined file is larger than the original
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        ::testing::internal::CaptureStderr();
        const bool ok = audio::prependAudio(clip, {target});
        const std::string err = ::testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(ok);
        EXPECT_NE(err.find("Failed to prepend audio: " + target + "\n"), std::string::npos) << err;
        EXPECT_EQ(Bytes(target), original);
        EXPECT_EQ(FileCount(folder), 2u);
    }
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
    // The files run in parallel, but each one's lines come together and in list order.
    const std::string missing = "Processing: " + folder.File("missing.wav") + "\nfile not exists\nFailed to prepend audio: " +
                                folder.File("missing.wav") + "\nProcessing: " + other + "\nSuccess: " + other + "\n";
    EXPECT_NE(err.find(missing), std::string::npos) << err;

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

// A quit cancels the prepends running on the pool: each stops at its next step, removes its
// temporary file and leaves its file as it was; a prepend started afterwards runs normally.
TEST(AudioPrependTest, ACancelStopsTheRunningPrependsAndLeavesTheirFiles) {
    TempFolder folder;
    // Five minutes of clip, encoded for the MP3 first: long enough to be running at the cancel.
    const auto clip = WriteWav(folder, "clip.wav", std::vector<float>(static_cast<size_t>(kPrependRate) * 300, 0.1f), 1);
    const auto target = Encode(folder, "song.mp3", 2, 8, 0.5, 192000);
    const std::string original = Bytes(target);
    std::atomic<bool> done{false};
    bool ok = true;
    ::testing::internal::CaptureStderr();
    std::thread pool_job([&] {
        ok = audio::prependAudio(clip, {target});
        done = true;
    });
    // Cancelled once its temporary file is there.
    while (FileCount(folder) < 3 && !done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio::cancelPrepends();
    pool_job.join();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // Stopped inside the clip's encoding, its first step: a prepend that ran on to its end and
    // only then saw the cancel fails without saying so.
    EXPECT_NE(said.find("Processing: " + target + "\ncancelled\n"), std::string::npos) << said;
    EXPECT_EQ(Bytes(target), original);
    EXPECT_EQ(FileCount(folder), 2u);  // song and clip: nothing temporary

    const auto short_clip = WriteWav(folder, "short.wav", std::vector<float>(1000, 0.1f), 1);
    EXPECT_TRUE(audio::prependAudio(short_clip, {target}));
}

}  // namespace
