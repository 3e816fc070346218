#include "audio/nodes/piano_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/nodes/piano_sample_table.h"
#include "audio/support/realtime_guard.h"
#include "media/codec/ffmpeg_audio_decoder.h"

namespace {

using audio::PianoNode;
using audio::PianoSampleTable;

constexpr int kPianoRate = 44100;
constexpr int kBlock = 512;

// A loaded note: 2.3 s of a constant left/right level.
void StoreFlat(int note, float left, float right, int frames = static_cast<int>(kPianoRate * 2.3)) {
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(2 * frames));
    for (int i = 0; i < frames; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    PianoSampleTable::Instance().Store(note, std::move(samples));
}

std::vector<char> ReadMp3() {
    std::ifstream in(ZERLIN_TEST_MP3, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PianoNodeTest : public ::testing::Test {
protected:
    void SetUp() override { node.prepareToPlay(kPianoRate, kBlock); }

    juce::AudioBuffer<float> Play(int n = kBlock) {
        juce::AudioBuffer<float> block(2, n);
        block.clear();
        node.processBlock(block, midi);
        return block;
    }

    juce::MidiBuffer midi;
    PianoNode node{kPianoRate};
};

TEST_F(PianoNodeTest, KeyPreviewIsTheFirstHalfOfTheSampleUnderAFallingGain) {
    StoreFlat(60, 0.5f, 0.25f);
    EXPECT_EQ(node.playKey(60), 1);
    EXPECT_EQ(node.playKey(60), 0);  // the key started last: one preview, not two
    auto first = Play();
    EXPECT_FLOAT_EQ(first.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(first.getSample(1, 0), 0.25f);

    const int half = static_cast<int>(kPianoRate * 2.3) / 2;
    int sounding = 1;
    float last = first.getSample(0, kBlock - 1);
    for (int b = 0; b < 200; ++b) {
        const auto block = Play();
        if (block.getMagnitude(0, kBlock) == 0.0f) {
            break;
        }
        ++sounding;
        ASSERT_LT(block.getSample(0, 0), last) << "gain must keep falling, block " << b;
        last = block.getSample(0, kBlock - 1);
    }
    // About 1.15 s: whole blocks up to the middle of the 2.3 s sample.
    EXPECT_EQ(sounding, half / kBlock);
    EXPECT_NEAR(sounding * kBlock / static_cast<double>(kPianoRate), 1.15, 0.02);
    EXPECT_LT(last, 0.5f * 0.02f);  // faded to (almost) 0
    EXPECT_EQ(node.playKey(60), 1);  // over: the same key starts again
}

TEST_F(PianoNodeTest, AnotherKeyInBetweenRestartsTheFirst) {
    StoreFlat(60, 0.5f, 0.5f);
    StoreFlat(62, 0.25f, 0.25f);
    node.playKey(60);
    Play();
    Play();
    node.playKey(62);
    node.playKey(60);
    const auto block = Play();
    // 60 from its start at full gain plus 62 from its start.
    EXPECT_FLOAT_EQ(block.getSample(0, 0), 0.75f);
}

TEST_F(PianoNodeTest, KeysOutsideTheSampledRangeOrWithoutASampleStaySilent) {
    EXPECT_EQ(node.playKey(23), 0);
    EXPECT_EQ(node.playKey(97), 0);
    EXPECT_EQ(node.playKey(96), 1);  // in range, but no sample: ends on its first block
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    EXPECT_EQ(node.playKey(96), 1);  // it cleared itself, so it is not the last key any more
}

// A key pressed before its sample is decoded waits for it, then starts at the sample's first
// frame at full gain: late, never cut into; a decode that failed ends it instead of holding it.
TEST_F(PianoNodeTest, AKeyWaitingForItsDecodeStartsFromItsFirstFrame) {
    auto& table = PianoSampleTable::Instance();
    table.Store(62, {});
    table.SetPending(62, true);
    EXPECT_EQ(node.playKey(62), 1);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    }
    StoreFlat(62, 0.5f, 0.25f);
    EXPECT_FALSE(table.IsPending(62));
    const auto first = Play();
    EXPECT_FLOAT_EQ(first.getSample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(first.getSample(1, 0), 0.25f);

    table.Store(63, {});
    table.SetPending(63, true);
    EXPECT_EQ(node.playKey(63), 1);
    Play();
    table.SetPending(63, false);  // as a failed decode leaves it
    Play();
    EXPECT_EQ(node.playKey(63), 1) << "it ended, so it is not the last key any more";
}

// A first decode publishes its note as it goes: a key starts once the decode is a little ahead
// of it, and should it catch up it waits for the next samples rather than read past them.
TEST_F(PianoNodeTest, APartlyDecodedNoteSoundsOnlyWhatIsReady) {
    auto& table = PianoSampleTable::Instance();
    const int frames = static_cast<int>(kPianoRate * 2.3);
    const std::vector<float> samples(static_cast<size_t>(2 * frames), 0.5f);
    table.Store(65, {});
    auto filling = table.Begin(65, 2 * frames);
    EXPECT_EQ(node.playKey(65), 1);
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    filling.Advance(samples.data(), 2 * kBlock);  // one block, but no lead yet
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    const int64_t lead = 2 * kBlock + 2 * frames / 16;
    filling.Advance(samples.data(), lead);
    EXPECT_FLOAT_EQ(Play().getSample(0, 0), 0.5f);  // from its first frame, at full gain
    int played = 1;
    while (2 * (played + 1) * kBlock <= lead) {
        ASSERT_GT(Play().getMagnitude(0, kBlock), 0.0f);
        ++played;
    }
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f) << "past what is ready: it waits";
    filling.Finish(samples.data());
    const int fade = frames / 2;
    const auto resumed = Play();
    EXPECT_FLOAT_EQ(resumed.getSample(0, 0),
                    static_cast<float>(fade - played * kBlock) / static_cast<float>(fade) * 0.5f);
}

TEST_F(PianoNodeTest, SynthesisedVoiceSoundsItsPitchAndStops) {
    node.noteOn(100);  // 440 x 2^(31/12), about 2637 Hz
    Play(960);         // past the 10 ms attack
    const auto block = Play(kPianoRate / 10);
    int crossings = 0;
    for (int i = 1; i < block.getNumSamples(); ++i) {
        crossings += (block.getSample(0, i - 1) < 0.0f) != (block.getSample(0, i) < 0.0f) ? 1 : 0;
    }
    EXPECT_NEAR(crossings / 2.0 / 0.1, 440.0 * std::pow(2.0, 31.0 / 12.0), 30.0);
    EXPECT_TRUE(node.isNoteOn(100));
    node.noteOff(100);
    Play(kPianoRate / 20);  // the 30 ms release has passed
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    node.noteOn(128);  // ignored
    node.noteOn(-1);
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
}

TEST_F(PianoNodeTest, ANoteOffThatFindsTheQueueFullStillEndsTheNote) {
    const std::function<void(PianoNode&)> offs[] = {[](PianoNode& n) { n.noteOff(100); },
                                                    [](PianoNode& n) { n.allNotesOff(); }};
    for (const auto& off : offs) {
        node.noteOn(100);
        Play(960);
        ASSERT_GT(Play().getMagnitude(0, kBlock), 0.1f);
        // A burst of MIDI before the next block fills the queue; note 20 ends off itself.
        for (int i = 0; i < 128; ++i) {
            node.noteOn(20);
            node.noteOff(20);
        }
        off(node);
        Play(kPianoRate / 20);  // past the 30 ms release
        EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
    }
}

TEST_F(PianoNodeTest, SampledVoiceShapesTheSampleWithItsEnvelope) {
    StoreFlat(64, 0.5f, 0.5f);
    node.noteOn(64);
    const auto attack = Play(882);  // 10 ms attack, 20 ms decay to sustain 1
    EXPECT_LT(attack.getSample(0, 0), 0.05f);
    EXPECT_NEAR(attack.getSample(0, 881), 0.5f, 0.01f);
    node.allNotesOff();
    Play(kPianoRate / 20);
    EXPECT_EQ(Play().getMagnitude(0, kBlock), 0.0f);
}

TEST_F(PianoNodeTest, LoadPitchRefusesOtherNotesAndUndecodableBytesKeepingTheEntry) {
    const auto mp3 = ReadMp3();
    ASSERT_FALSE(mp3.empty());
    StoreFlat(60, 0.5f, 0.5f, 100);
    const auto before = PianoSampleTable::Instance().Get(60);
    EXPECT_FALSE(node.LoadPitch(mp3, 23));
    EXPECT_FALSE(node.LoadPitch(mp3, 97));
    EXPECT_FALSE(node.LoadPitch({'n', 'o', 't'}, 60));
    EXPECT_FALSE(node.LoadPitch({}, 60));
    EXPECT_EQ(PianoSampleTable::Instance().Get(60).samples, before.samples);
    EXPECT_EQ(PianoSampleTable::Instance().Get(60).length, 200);

    ASSERT_TRUE(node.LoadPitch(mp3, 60));
    EXPECT_EQ(PianoSampleTable::Instance().Get(60).length, static_cast<int64_t>(kPianoRate * 2.3 * 2));
}

// Fault fixed: samples decoded at the first rate used to play unconverted after a device rate
// change (48 kHz made every note about 1.5 semitones sharp).
TEST_F(PianoNodeTest, RateChangeDecodesTheSamplesAgainAtTheNewRate) {
    ASSERT_TRUE(node.LoadPitch(ReadMp3(), 60));
    node.resetSampleRate(48000);
    EXPECT_EQ(node.getNodeSampleRate(), 48000);
    node.waitForDecoding();
    EXPECT_EQ(PianoSampleTable::Instance().Get(60).length, static_cast<int64_t>(48000 * 2.3 * 2));
    // A note loaded after the change decodes at the new rate itself.
    ASSERT_TRUE(node.LoadPitch(ReadMp3(), 61));
    EXPECT_EQ(PianoSampleTable::Instance().Get(61).length, static_cast<int64_t>(48000 * 2.3 * 2));
}

TEST_F(PianoNodeTest, BlocksNeitherAllocateNorFreeNorWait) {
    StoreFlat(60, 0.5f, 0.5f);
    node.noteOn(60);
    node.noteOn(100);
    node.playKey(60);
    juce::AudioBuffer<float> block(2, kBlock);
    audio::test::RealtimeScope scope;
    node.processBlock(block, midi);
    node.processBlock(block, midi);
    EXPECT_EQ(scope.Counts().allocations, 0);
    EXPECT_EQ(scope.Counts().frees, 0);
    EXPECT_EQ(scope.Counts().blockingLocks, 0);
}

// Fault fixed: note, key and reload calls used to write what the audio thread was reading. They
// are queued to the next block now, and a replaced sample block outlives every block reading it.
TEST_F(PianoNodeTest, NotesKeysAndReloadsFromOtherThreadsWhileBlocksRun) {
    StoreFlat(60, 0.5f, 0.5f, 4000);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, kBlock);
        while (!done.load()) {
            node.processBlock(block, midi);
        }
    });
    std::thread keyboard([&] {
        for (int i = 0; i < 2000; ++i) {
            node.noteOn(40 + i % 70);
            node.playKey(30 + i % 60);
            node.noteOff(40 + (i + 35) % 70);
            if (i % 500 == 0) {
                node.allNotesOff();
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        StoreFlat(60 + i % 3, 0.1f * static_cast<float>(i % 5), 0.2f, 4000);
    }
    keyboard.join();
    done.store(true);
    audio.join();
    EXPECT_TRUE(PianoSampleTable::Instance().Collect());
}

std::vector<char> ReadKey(int key) {
    std::ifstream in(std::string(ZERLIN_PIANO_DIR) + "/" + std::to_string(key) + ".mp3", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The editor hands every key over undecoded at start and warms the piano when an editing window
// opens. Keys pressed right after, against the order of the warm-up, while the audio thread
// renders, each sound whole. How soon a pressed key sounds is piano_load_bench's figure.
TEST(PianoWarmTest, EveryKeyPressedAgainstTheWarmUpSoundsWhole) {
    constexpr int kWarmRate = 48000;
    constexpr int kDeviceBlock = 256;
    auto& table = PianoSampleTable::Instance();
    PianoNode node(kWarmRate);
    for (int key = 24; key <= 95; ++key) {
        table.Store(key, {});
        ASSERT_TRUE(node.SetPitchSource(ReadKey(key), key)) << key;
        EXPECT_TRUE(table.IsPending(key));
    }
    EXPECT_FALSE(node.SetPitchSource({'x'}, 97));
    EXPECT_EQ(table.Get(60).samples, nullptr) << "nothing is decoded before it is asked for";

    // The audio thread renders all along, reading the table while the workers fill it.
    node.prepareToPlay(kWarmRate, kDeviceBlock);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, kDeviceBlock);
        juce::MidiBuffer midi;
        while (!done.load()) {
            node.processBlock(block, midi);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    node.WarmPitches();
    for (int key = 95; key >= 24; --key) {
        node.playKey(key);
        // Each press waits for its key's first block, as the next render would (the deadline only
        // guards against a hang).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!table.Get(key).Readable(0, kDeviceBlock)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "key " << key << " never became readable";
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    node.waitForDecoding();
    done.store(true);
    audio.join();
    for (int key = 24; key <= 95; ++key) {
        // Once the warm-up is over, every note is whole.
        EXPECT_EQ(table.Get(key).length, static_cast<int64_t>(kWarmRate * 2.3 * 2)) << key;
        EXPECT_EQ(table.Get(key).ready, table.Get(key).length) << key;
    }
}

// The warm-up starts where most melodies lie: every key of the middle octave is published before
// either end of the keyboard is started, and no key is decoded twice.
TEST(PianoWarmTest, TheWarmUpDecodesTheMiddleOfTheKeyboardFirst) {
    auto& table = PianoSampleTable::Instance();
    PianoNode node(48000);
    for (int key = 24; key <= 95; ++key) {
        table.Store(key, {});
        ASSERT_TRUE(node.SetPitchSource(ReadKey(key), key)) << key;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> seen(128, Clock::time_point::max());
    std::vector<const int16_t*> first(128, nullptr);
    node.WarmPitches();
    for (bool all = false; !all;) {
        all = true;
        for (int key = 24; key <= 95; ++key) {
            const auto at = static_cast<size_t>(key);
            const int16_t* block = table.Get(key).samples;
            if (block != nullptr && first[at] == nullptr) {
                first[at] = block;
                seen[at] = Clock::now();
            }
            all = all && block != nullptr;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    node.waitForDecoding();
    Clock::time_point middleDone = Clock::time_point::min();
    for (int key = 54; key <= 66; ++key) {
        middleDone = std::max(middleDone, seen[static_cast<size_t>(key)]);
    }
    for (int key : {24, 25, 26, 27, 28, 29, 90, 91, 92, 93, 94, 95}) {
        EXPECT_LE(middleDone, seen[static_cast<size_t>(key)]) << "key " << key << " came before the middle octave";
    }
    for (int key = 24; key <= 95; ++key) {
        EXPECT_EQ(table.Get(key).samples, first[static_cast<size_t>(key)]) << "key " << key << " was decoded again";
    }
}

// A mono source is resampled as one channel and spread over two: the table holds what a stereo
// decode of the same bytes gives, to within the 16-bit rounding, at the rates a device runs at.
TEST(PianoDecodeTest, AMonoSourceHoldsWhatAStereoDecodeGives) {
    for (const int rate : {44100, 48000, 96000}) {
        PianoNode node(rate);
        for (const int key : {24, 60, 95}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", key " << key);
            const std::vector<char> bytes = ReadKey(key);
            ASSERT_TRUE(node.LoadPitch(bytes, key));
            media::FFmpegAudioDecoder decoder;
            const media::AudioFormat stereo{2, rate, 3};
            ASSERT_TRUE(decoder.openBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &stereo));
            ASSERT_EQ(decoder.getChannels(), 1) << "the built-in samples are mono";
            std::vector<float> expected;
            ASSERT_GT(decoder.decode(expected, PianoNode::kSampleSeconds), 0);
            const PianoSampleTable::Note note = PianoSampleTable::Instance().Get(key);
            ASSERT_EQ(note.length, static_cast<int64_t>(expected.size()));
            float worst = 0.0f;
            float loudest = 0.0f;
            for (size_t i = 0; i < expected.size(); ++i) {
                worst = std::max(worst, std::abs(static_cast<float>(note.samples[i]) * PianoSampleTable::kScale - expected[i]));
                loudest = std::max(loudest, std::abs(expected[i]));
            }
            EXPECT_LE(worst, 0.6f / 32768.0f);
            EXPECT_GT(loudest, 0.01f) << "a note that sounds";
        }
    }
}

}  // namespace
