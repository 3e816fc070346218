/*
 * Runs real exports into a temporary folder and checks the files, the progress reports and the end
 * signals. A test opens a path, sets position and end, and calls start(); the writer then pulls
 * blocks from its source on a thread of its own and reports through the global exportProgress and
 * exportEnd hooks. The fixture collects those reports under a mutex and in atomics, while the test
 * waits for the end count to rise and then calls stop(). The last test compares the piped result
 * with the same blocks encoded directly.
 */
#include "audio/nodes/file_writer_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/nodes/processor_base.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/audio_files.h"
#include "audio/support/full_disk.h"

namespace audio::test {
namespace {

constexpr int kWriterRate = 8192;  // block sizes in seconds are exact binary fractions

/// Stands in for the graph: a constant level, counting the blocks it renders.
class CountingSource : public ProcessorBase {
public:
    // Runs on the writer's thread during an export, so the counter is atomic; delay is a plain
    // value and must be set before start().
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        // The writer primes its source with a dry run before its thread starts, as the graph's nodes skip it.
        if (SkipDryRun(buffer)) {
            return;
        }
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, buffer.getNumSamples());
        }
        ++blocks;
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
    }
    std::atomic<int> blocks{0};
    std::chrono::milliseconds delay{0};
};

/// A tone whose every block differs, the same on every run from its start.
class ToneSource : public ProcessorBase {
public:
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        if (SkipDryRun(buffer)) {
            return;
        }
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
            for (int s = 0; s < buffer.getNumSamples(); ++s) {
                const double t = static_cast<double>(rendered + s);
                // The squared term makes the pitch drift, so a dropped, repeated or swapped block
                // changes the file. The phase depends only on the frames rendered, so two fresh
                // sources give the same signal.
                buffer.setSample(ch, s, static_cast<float>(0.4 * std::sin(0.031 * (ch + 1) * t + 1e-6 * t * t)));
            }
        }
        rendered += buffer.getNumSamples();
    }
    // Not atomic: read it only after the writer has stopped. Dry runs leave it alone, or the piped
    // tone would start later than the direct one.
    int64_t rendered = 0;
};

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileWriterNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        hooks::exportProgress = [this](double fraction) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.push_back(fraction);
        };
        hooks::exportEnd = [this](bool ok) {
            // Counted before ends, so a test that has seen the end also sees whether it failed.
            failures += ok ? 0 : 1;
            ++ends;
        };
        writer.setSource(&source);
        writer.setInputSpec(2, kWriterRate, 8);
        writer.setOutputSpec(2, kWriterRate, 1);
        writer.setEncoderEnabled(true);
    }
    void TearDown() override {
        // Stopped before the hooks are cleared: the export thread calls them, and they use members
        // of this fixture.
        writer.stop();
        hooks::exportProgress = nullptr;
        hooks::exportEnd = nullptr;
    }
    // The count covers the whole test, so a second export waits for one more than before. Gives up
    // after 2000 sleeps of 1 ms instead of hanging.
    bool WaitForEnd(int count) {
        for (int i = 0; i < 2000 && ends.load() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ends.load() >= count;
    }
    std::vector<double> Progress() {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }

    TempFolder folder;
    CountingSource source;
    // Declared after the source, so it is destroyed first, while the source it points to still
    // exists.
    FileWriterNode writer;
    std::mutex mutex;
    std::vector<double> progress;
    std::atomic<int> ends{0};
    std::atomic<int> failures{0};
};

TEST_F(FileWriterNodeTest, WritesWholeBlocksUpToTheFirstOneAtTheEnd) {
    struct Case {
        double seconds;
        int64_t frames;
    };
    // 1000 samples: four blocks and the one that reaches the end; 1024: the end block is extra.
    for (const Case c : {Case{1000.0 / kWriterRate, 1280}, Case{1024.0 / kWriterRate, 1280}, Case{1025.0 / kWriterRate, 1536}}) {
        const std::string path = folder.File("mix" + std::to_string(c.frames) + ".wav");
        const int endsBefore = ends.load();
        source.blocks = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            progress.clear();
        }
        ASSERT_TRUE(writer.open(path));
        writer.setPosition(0.0);
        writer.setEnd(c.seconds);
        writer.start();
        writer.start();  // already running: still one export thread
        ASSERT_TRUE(WaitForEnd(endsBefore + 1));
        writer.stop();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(source.blocks.load(), c.frames / FileWriterNode::kBlock);
        EXPECT_EQ(ReadWavInfo(path).frames, c.frames);
        const auto reports = Progress();
        // The end block sends no report, so there is one fewer than blocks.
        ASSERT_EQ(reports.size(), static_cast<size_t>(c.frames / FileWriterNode::kBlock - 1));
        const double end = std::trunc(c.seconds * kWriterRate);
        for (size_t i = 0; i < reports.size(); ++i) {
            // For 1000 samples the reports are 0.256, 0.512 and 0.768, then 1.024 held to 1.
            EXPECT_DOUBLE_EQ(reports[i], std::min(1.0, 256.0 * static_cast<double>(i + 1) / end));
        }
        // Position and end are back at 0 after an export, so every export has to set both again.
        EXPECT_EQ(writer.getPosition(), 0.0);
        EXPECT_EQ(writer.getEnd(), 0);
    }
}

TEST_F(FileWriterNodeTest, ProgressCountsFromTheExportsStart) {
    ASSERT_TRUE(writer.open(folder.File("late.wav")));
    writer.setPosition(10.0);
    writer.setEnd(10.0 + 1024.0 / kWriterRate);
    writer.start();
    ASSERT_TRUE(WaitForEnd(1));
    writer.stop();
    const auto reports = Progress();
    ASSERT_EQ(reports.size(), 4u);
    // 256 of 1024 frames. Counted from time zero, the first report would already be about 0.99.
    EXPECT_DOUBLE_EQ(reports.front(), 0.25);
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(FileWriterNodeTest, CancelStopsWithinABlockAndRemovesTheFile) {
    const std::string path = folder.File("cancelled.wav");
    source.delay = std::chrono::milliseconds(2);
    ASSERT_TRUE(writer.open(path));
    writer.setPosition(0.0);
    // An hour is 115,200 blocks, at 2 ms or more each, so the export is still far from its end
    // when it is cancelled.
    writer.setEnd(3600.0);
    writer.start();
    while (Progress().size() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int before = source.blocks.load();
    writer.cancel(true);
    writer.stop();
    // Only the block under way may still finish after the count was taken.
    EXPECT_LE(source.blocks.load(), before + 1);
    // A cancelled export does not call the end hook, so nobody should wait for it.
    EXPECT_EQ(ends.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileWriterNodeTest, AWriteErrorEndsTheExportAtOnceAsFailedWithoutItsFile) {
    const std::string path = folder.File("full.wav");
    // The disk fills after the third block, on the writer's own thread.
    std::atomic<int> reports{0};
    std::atomic<int> redirected{0};
    // Takes the place of the fixture's hook, so Progress() stays empty here. It runs on the
    // writer's thread, hence the atomics.
    hooks::exportProgress = [&](double) {
        if (++reports == 3) {
            redirected = FillDiskUnder(path);
        }
    };
    ASSERT_TRUE(writer.open(path));
    writer.setPosition(0.0);
    writer.setEnd(3600.0);
    writer.start();
    ASSERT_TRUE(WaitForEnd(1));
    // Shows that the full disk was really set up, so the failure below has the intended cause.
    EXPECT_GE(redirected.load(), 1);
    EXPECT_EQ(failures.load(), 1);
    // Stopped within the buffered bytes, not an hour of blocks later.
    EXPECT_LT(source.blocks.load(), 1000);
    writer.stop();
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A good export afterwards ends well.
    hooks::exportProgress = nullptr;
    ASSERT_TRUE(writer.open(folder.File("fine.wav")));
    writer.setPosition(0.0);
    writer.setEnd(0.1);
    writer.start();
    ASSERT_TRUE(WaitForEnd(2));
    writer.stop();
    EXPECT_EQ(failures.load(), 1);
    // The failed state outlasts stop() but not the next good export.
    EXPECT_FALSE(writer.failed());
    EXPECT_GT(ReadWavInfo(folder.File("fine.wav")).frames, 0);
}

TEST_F(FileWriterNodeTest, FilesAreByteForByteWhatEncodingOnTheRenderingThreadWrites) {
    constexpr int kCdRate = 44100;
    // 88,200 frames: the block starting at 88,320 is the last, so both sides render 346 blocks, or
    // 88,576 frames.
    constexpr double kSeconds = 2.0;  // far more blocks than the writer queues
    struct Case {
        const char* name;
        int format;
    };
    for (const Case c : {Case{"song.wav", 1}, Case{"song.mp3", 8}}) {
        SCOPED_TRACE(c.name);
        // Through the writer: rendering and encoding each on a thread of their own.
        ToneSource piped;
        writer.setSource(&piped);
        writer.setInputSpec(2, kCdRate, 8);
        writer.setOutputSpec(2, kCdRate, c.format);
        writer.setBitRate(192000);
        const std::string path = folder.File(std::string("piped-") + c.name);
        const int endsBefore = ends.load();
        ASSERT_TRUE(writer.open(path));
        writer.setPosition(0.0);
        writer.setEnd(kSeconds);
        writer.start();
        ASSERT_TRUE(WaitForEnd(endsBefore + 1));
        writer.stop();
        // The tone source lives only for this pass of the loop, so the writer is pointed back at
        // the fixture's source before it goes.
        writer.setSource(&source);
        EXPECT_EQ(failures.load(), 0);

        // The same blocks rendered and encoded one after the other on this thread.
        ToneSource direct;
        media::FFmpegAudioEncoder encoder;
        encoder.setBitRate(192000);
        const std::string reference = folder.File(std::string("direct-") + c.name);
        ASSERT_TRUE(encoder.open(reference, {2, kCdRate, 8}, {2, kCdRate, c.format}));
        juce::AudioBuffer<float> block(2, FileWriterNode::kBlock);
        juce::MidiBuffer midi;
        const auto end = static_cast<int64_t>(kSeconds * kCdRate);
        for (int64_t position = 0;; position += FileWriterNode::kBlock) {
            block.clear();
            direct.processBlock(block, midi);
            // Mirrors the writer's rule for the end: the block at or past it is still written,
            // marked as the last, and only then does the loop stop.
            encoder.write(block, position >= end);
            if (position >= end) {
                break;
            }
        }
        // Closed before the file is read back, so that it is complete on disk.
        encoder.close();
        EXPECT_EQ(piped.rendered, direct.rendered);

        const auto ours = Bytes(path);
        const auto expected = Bytes(reference);
        // Bytes returns nothing for a file it cannot open, and two empty results would compare
        // equal.
        EXPECT_GT(expected.size(), 20000u);
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(ours == expected);
    }
}

TEST_F(FileWriterNodeTest, OpenNeedsTheEncoderEnabled) {
    writer.setEncoderEnabled(false);
    EXPECT_FALSE(writer.open(folder.File("off.wav")));
    // The refusal comes without leaving even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.File("off.wav")));
}

}  // namespace
}  // namespace audio::test
