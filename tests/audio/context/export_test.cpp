// Offline export through the engine: formats, ranges, per-track files, the transport restored
// afterwards, cancelling, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/support/audio_files.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/fragments.h"
#include "audio/support/full_disk.h"
#include "audio/support/log_capture.h"
#include "audio/support/wav_bytes.h"

namespace audio::test {
namespace {

class ExportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hooks::exportEnd = [this](bool ok) {
            failures += ok ? 0 : 1;
            ++ends;
        };
        hooks::exportProgress = [this](double) { ++reports; };
    }
    void TearDown() override {
        sdk::cancelExport();
        hooks::exportEnd = nullptr;
        hooks::exportProgress = nullptr;
        EngineTest::TearDown();
    }

    int SingingTrack() {
        const int id = sdk::addTrack(0);
        const int64_t pattern = sdk::addAISingerPattern(id, 0.0, 2.0, 0.0, 2.0);
        sdk::addFragment(id, pattern, MakeFragment(std::vector<float>(8000, 0.25f), rate, 0.0));
        return id;
    }

    /// Runs the engine thread's messages until the export has ended (or two seconds pass).
    bool WaitForEnd(int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ends.load() < count && std::chrono::steady_clock::now() < deadline) {
            sdk::dispatchMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ends.load() >= count && !context->isExporting();
    }

    bool Mix(const std::string& path, int channels, int bits, double start, double duration) {
        return sdk::exportTracks({sdk::getMasterNodeId()}, {path}, {}, channels, 44100, bits, start, duration);
    }

    TempFolder folder;
    std::atomic<int> ends{0};
    std::atomic<int> failures{0};
    std::atomic<int> reports{0};
};

TEST_F(ExportTest, MixFormatComesFromThePathAndBits) {
    struct Case {
        std::string name;
        int channels;
        int bits;
        int format;
        int bitRate;
    };
    const std::vector<Case> cases{
        {"x.wav", 2, 24, 2, media::FFmpegAudioEncoder::kDefaultBitRate},
        {"x.mp3", 1, 320000, 3, 320000},
        {"y.mp3", 2, 128000, 8, 128000},
    };
    SingingTrack();
    LogCapture log;
    int done = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(Mix(folder.File(c.name), c.channels, c.bits, 0.0, 0.5)) << c.name;
        ASSERT_TRUE(WaitForEnd(++done)) << c.name;
        const auto& writer = context->getFileWriter();
        EXPECT_EQ(writer.getOutputSpec().sampleFormat, c.format) << c.name;
        EXPECT_EQ(writer.getOutputSpec().channels, c.channels) << c.name;
        EXPECT_EQ(writer.getEncoder().getBitRate(), c.bitRate) << c.name;
        int channels = 0;
        EXPECT_FALSE(DecodeFile(folder.File(c.name), 44100, &channels).empty()) << c.name;
        EXPECT_EQ(channels, c.channels) << c.name;
    }
    EXPECT_EQ(failures.load(), 0);
    // Ordinary exports, the mono MP3 among them: nothing for the error log.
    EXPECT_TRUE(log.Errors().empty()) << ::testing::PrintToString(log.Errors());
}

TEST_F(ExportTest, WavFilesHaveTheBitDepthAsked) {
    struct Case {
        int bits;
        bool perTrack;
    };
    const int track = SingingTrack();
    std::vector<float> reference[2];  // mix, track
    int done = 0;
    for (const Case c : {Case{16, false}, Case{24, false}, Case{32, false}, Case{16, true}, Case{24, true},
                         Case{32, true}}) {
        const std::string path = folder.File(std::to_string(c.bits) + (c.perTrack ? "track.wav" : "mix.wav"));
        SCOPED_TRACE(path);
        ASSERT_TRUE(c.perTrack ? sdk::exportTracks({track}, {path}, {}, 2, 44100, c.bits, 0.0, 0.5)
                               : Mix(path, 2, c.bits, 0.0, 0.5));
        ASSERT_TRUE(WaitForEnd(++done));
        const WavInfo info = ReadWavInfo(path);
        EXPECT_EQ(info.bitsPerSample, c.bits);
        EXPECT_EQ(info.sampleKind, c.bits == 32 ? 3 : 1);  // 32 bit is float, the others integer PCM
        EXPECT_GT(info.frames, 22050 - 1);
        // The same singing at every depth.
        const auto samples = DecodeFile(path, 44100);
        ASSERT_GT(samples.size(), 8000u);
        auto& same = reference[c.perTrack ? 1 : 0];
        if (same.empty()) {
            same = samples;
        }
        EXPECT_NEAR(samples[2 * 4000], same[2 * 4000], 1e-3f);
        EXPECT_GT(std::fabs(samples[2 * 4000]), 0.1f);
    }
    EXPECT_EQ(failures.load(), 0);
}

// A re-export over last week's file truncated it at open, and a full disk or a cancel then removed
// it: nothing was left of either. Each file is now written beside its target and replaces it
// only once complete.
enum class Outcome { kSuccess, kDiskFull, kCancel };
struct ReexportCase {
    bool perTrack;
    bool existing;
    Outcome outcome;
};

class ReexportTest : public ExportTest, public ::testing::WithParamInterface<ReexportCase> {
protected:
    /// The files in the folder, by name.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File(""))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(ReexportTest, TheEarlierFileStaysUnlessTheExportSucceeds) {
    const ReexportCase c = GetParam();
    const int track = SingingTrack();
    const std::string path = folder.File("song.wav");
    const std::string earlier = "last week's mix";
    if (c.existing) {
        std::ofstream(path, std::ios::binary) << earlier;
    }
    std::atomic<int> redirected{0};
    hooks::exportProgress = [&](double) {
        if (++reports != 3) {
            return;
        }
        if (c.outcome == Outcome::kDiskFull) {
            redirected = FillDiskUnder(path);
        } else if (c.outcome == Outcome::kCancel) {
            context->getFileWriter().cancel(true);
        }
    };
    const double seconds = c.outcome == Outcome::kSuccess ? 0.5 : c.outcome == Outcome::kDiskFull ? 2.0 : 3600.0;
    ASSERT_TRUE(c.perTrack ? sdk::exportTracks({track}, {path}, {}, 2, 44100, 16, 0.0, seconds)
                           : Mix(path, 2, 16, 0.0, seconds));
    if (c.outcome == Outcome::kCancel) {
        while (reports.load() < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sdk::cancelExport();
        sdk::dispatchMessages();
        EXPECT_FALSE(context->isExporting());
    } else {
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(failures.load(), c.outcome == Outcome::kSuccess ? 0 : 1);
    }
    if (c.outcome == Outcome::kDiskFull) {
        EXPECT_GE(redirected.load(), 1) << "the disk filled under the file being written";
    }
    if (c.outcome == Outcome::kSuccess) {
        EXPECT_GT(ReadWavInfo(path).frames, 22050 - 1);
    } else if (c.existing) {
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    } else {
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // No temporary file is left beside it.
    const bool kept = c.existing || c.outcome == Outcome::kSuccess;
    EXPECT_EQ(Files(), kept ? std::vector<std::string>{"song.wav"} : std::vector<std::string>{});
}

std::vector<ReexportCase> AllReexports() {
    std::vector<ReexportCase> cases;
    for (const bool perTrack : {false, true}) {
        for (const bool existing : {false, true}) {
            for (const Outcome outcome : {Outcome::kSuccess, Outcome::kDiskFull, Outcome::kCancel}) {
                cases.push_back({perTrack, existing, outcome});
            }
        }
    }
    return cases;
}

std::string ReexportName(const ::testing::TestParamInfo<ReexportCase>& info) {
    static const char* const kOutcomes[] = {"Success", "DiskFull", "Cancel"};
    return std::string(info.param.perTrack ? "Track" : "Mix") + (info.param.existing ? "Existing" : "New") +
           kOutcomes[static_cast<int>(info.param.outcome)];
}

INSTANTIATE_TEST_SUITE_P(Files, ReexportTest, ::testing::ValuesIn(AllReexports()), ReexportName);

// A per-track file that could not be opened was skipped: the export reported success and the
// missing file failed later, under another reason.
TEST_F(ExportTest, APerTrackFileThatCannotBeOpenedFailsTheWholeExport) {
    const int a = SingingTrack();
    const int b = SingingTrack();
    const std::string missing_folder = folder.File("gone") + "/b.wav";
    EXPECT_FALSE(sdk::exportTracks({a, b}, {folder.File("a.wav"), missing_folder}, {}, 2, 44100, 16, 0.0, 0.5));
    EXPECT_FALSE(context->isExporting());
    for (int i = 0; i < 10; ++i) {
        sdk::dispatchMessages();
    }
    EXPECT_EQ(ends.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.wav")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("")));
    // The engine is ready for the next export.
    EXPECT_TRUE(sdk::exportTracks({a, b}, {folder.File("a.wav"), folder.File("b.wav")}, {}, 2, 44100, 16, 0.0, 0.2));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(std::filesystem::exists(folder.File("b.wav")));
}

TEST_F(ExportTest, CapitalExtensionFailsAtTheCodecAndRestoresTheEngine) {
    LogCapture log;
    EXPECT_FALSE(Mix(folder.File("x.WAV"), 2, 24, 0.0, 1.0));
    EXPECT_TRUE(log.Contains("Could not open output codec"));
    EXPECT_TRUE(log.Contains("Export audio failed"));
    EXPECT_FALSE(context->isExporting());
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.WAV")));
    EXPECT_EQ(ends.load(), 0);
    // The engine is ready for the next export.
    EXPECT_TRUE(Mix(folder.File("x.wav"), 2, 16, 0.0, 0.1));
    EXPECT_TRUE(WaitForEnd());
}

TEST_F(ExportTest, RangeEdges) {
    // 1000 samples from the start: whole blocks up to the first at the end.
    ASSERT_TRUE(context->exportAudio(folder.File("a.wav"), {}, 2, 44100, 16, 0.0, 1000.0 / 44100.0, true));
    ASSERT_TRUE(WaitForEnd(1));
    EXPECT_EQ(ReadWavInfo(folder.File("a.wav")).frames, 1280);
    // A start before the song's beginning counts from 0.
    ASSERT_TRUE(context->exportAudio(folder.File("b.wav"), {}, 2, 44100, 16, -0.5, 1000.0 / 44100.0, true));
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(ReadWavInfo(folder.File("b.wav")).frames, 1280);
    // Beyond an hour, or nothing to write: refused, nothing opened.
    EXPECT_FALSE(Mix(folder.File("c.wav"), 2, 16, 3600.5, 1.0));
    EXPECT_FALSE(Mix(folder.File("c.wav"), 2, 16, 0.0, 3600.5));
    EXPECT_FALSE(Mix(folder.File("c.wav"), 2, 16, -0.5, 1.0));
    EXPECT_FALSE(context->exportAudio(folder.File("c.wav"), {}, 2, 44100, 16, 0.0, 0.0, true));
    EXPECT_FALSE(std::filesystem::exists(folder.File("c.wav")));
}

TEST_F(ExportTest, PerTrackFilesSkipIdsWithoutAChain) {
    const int a = SingingTrack();
    const int b = SingingTrack();
    EXPECT_TRUE(sdk::exportTracks({a, 9999, b}, {folder.File("a.wav"), folder.File("none.wav"), folder.File("b.wav")},
                                  {{"title", "Song"}}, 2, 44100, 16, 0.0, 0.5));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_GT(ReadWavInfo(folder.File("a.wav")).frames, 22050 - 1);
    EXPECT_GT(ReadWavInfo(folder.File("b.wav")).frames, 22050 - 1);
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.wav")));
    // The track's singing is in its file.
    const auto samples = DecodeFile(folder.File("a.wav"), 44100);
    ASSERT_GT(samples.size(), 8000u);
    EXPECT_NEAR(samples[2 * 4000], 0.25f, 0.01f);

    // No id with a chain: nothing to write, and that is a failure.
    EXPECT_FALSE(sdk::exportTracks({9999}, {folder.File("none.wav")}, {}, 2, 44100, 16, 0.0, 0.5));
    EXPECT_FALSE(context->isExporting());
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.wav")));
}

// A singing track's reverb reaches the mix through the preset's shared reverb and its own file
// through a reverb of its own: for a centred track the two files are the same within -90 dB, tail
// included, and both go on past the singing, which they would not without the reverb. (A panned
// track's shared reverb takes the panned send, where its own is panned after it: that difference
// is measured in reverb_bus_test.)
TEST_F(ExportTest, TheMixAndATracksOwnFileCarryTheSameReverb) {
    const int track = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(track, 0.0, 2.0, 0.0, 2.0);
    sdk::addFragment(track, pattern, MakeFragment(Sine(static_cast<size_t>(rate / 5), rate, 330.0, 0.5f), rate, 0.0));
    sdk::setPresetReverb(track, 1, -6.0f);
    sdk::SetPresetReverbSwitch(track, true);
    sdk::setAISingerPanorama(track, 0.0f);
    sdk::setAISingerTrackVolume(track, 0.7f);  // the send carries the track's gain
    auto exportFile = [&](std::vector<int> ids, const std::string& name) {
        if (!sdk::exportTracks(std::move(ids), {folder.File(name)}, {}, 2, rate, 32, 0.0, 1.5)) {
            return std::vector<float>{};
        }
        WaitForEnd(ends.load() + 1);
        return DecodeFile(folder.File(name), rate);
    };
    const auto mix = exportFile({sdk::getMasterNodeId()}, "mix.wav");
    const auto own = exportFile({track}, "own.wav");
    sdk::SetPresetReverbSwitch(track, false);
    const auto dry = exportFile({sdk::getMasterNodeId()}, "dry.wav");
    ASSERT_GT(mix.size(), static_cast<size_t>(2 * rate));
    ASSERT_EQ(own.size(), mix.size());
    ASSERT_EQ(dry.size(), mix.size());

    float peak = 0.0f;
    float difference = 0.0f;
    for (size_t i = 0; i < mix.size(); ++i) {
        peak = std::max(peak, std::fabs(mix[i]));
        difference = std::max(difference, std::fabs(mix[i] - own[i]));
    }
    EXPECT_LE(20.0 * std::log10(difference / peak + 1e-30), -90.0) << difference << " of " << peak;
    // Half a second after the singing ended (at 0.2 s): the tail, and silence without the reverb.
    auto tailPeak = [&](const std::vector<float>& samples) {
        float level = 0.0f;
        for (size_t i = static_cast<size_t>(2 * rate * 0.7); i < static_cast<size_t>(2 * rate * 1.0); ++i) {
            level = std::max(level, std::fabs(samples[i]));
        }
        return level;
    };
    EXPECT_GT(tailPeak(mix), 1e-3f);
    EXPECT_EQ(tailPeak(dry), 0.0f);
}

TEST_F(ExportTest, ASecondExportIsRefusedBeforeAnythingOpens) {
    const int a = SingingTrack();
    ASSERT_TRUE(Mix(folder.File("long.wav"), 2, 16, 0.0, 3600.0));
    LogCapture log;
    EXPECT_FALSE(sdk::exportTracks({a}, {folder.File("second.wav")}, {}, 2, 44100, 16, 0.0, 1.0));
    EXPECT_FALSE(Mix(folder.File("third.wav"), 2, 16, 0.0, 1.0));
    EXPECT_TRUE(log.Contains("Export audio failed"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("second.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("third.wav")));
    EXPECT_TRUE(context->isExporting());
    sdk::cancelExport();
}

TEST_F(ExportTest, CancelStopsWithinABlockFiresNoEndAndLeavesNoFile) {
    for (bool perTrack : {false, true}) {
        const int id = SingingTrack();
        const std::string path = folder.File(perTrack ? "track.wav" : "mix.wav");
        // The fifth report asks the writer to stop, from its own thread: no block follows it.
        hooks::exportProgress = [this](double) {
            if (++reports == 5) {
                context->getFileWriter().cancel(true);
            }
        };
        ASSERT_TRUE(perTrack ? sdk::exportTracks({id}, {path}, {}, 2, 44100, 16, 0.0, 3600.0)
                             : Mix(path, 2, 16, 0.0, 3600.0));
        while (reports.load() < 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sdk::cancelExport();
        for (int i = 0; i < 20; ++i) {
            sdk::dispatchMessages();
        }
        EXPECT_EQ(reports.load(), 5);
        EXPECT_EQ(ends.load(), 0);
        EXPECT_FALSE(context->isExporting());
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        reports = 0;
    }
    LogCapture log;
    sdk::cancelExport();  // idle: only its name
    EXPECT_TRUE(log.Contains("audio::AudioContext::cancelExport"));
}

TEST_F(ExportTest, TheTransportComesBackAsItWas) {
    SingingTrack();
    ASSERT_TRUE(sdk::start());
    sdk::seek(12.0);
    sdk::startBeat();
    sdk::startMetronome();
    ASSERT_TRUE(Mix(folder.File("a.wav"), 2, 16, 0.0, 10.0));
    EXPECT_FALSE(context->getMetronome()->isEnabled());  // no clicks in the file
    ASSERT_TRUE(WaitForEnd(1));
    EXPECT_TRUE(sdk::isPlaying());
    EXPECT_TRUE(context->getMetronome()->isEnabled());
    EXPECT_NEAR(context->getCurrentTime(), 12.0, 0.5);

    sdk::stopBeat();
    sdk::stopMetronome();
    ASSERT_TRUE(Mix(folder.File("b.wav"), 2, 16, 0.0, 1.0));
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_FALSE(sdk::isPlaying());
    EXPECT_FALSE(context->getMetronome()->isEnabled());
    sdk::stop();
}

}  // namespace
}  // namespace audio::test
