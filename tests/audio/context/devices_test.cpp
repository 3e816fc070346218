// Output devices, device notices through a running Qt event loop, the sample-rate reset, MIDI
// input and the keyboard calls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <memory>
#include <vector>

#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/piano_node.h"
#include "audio/nodes/piano_sample_table.h"
#include "audio/sdk/qt_message_pump.h"
#include "audio/context/internal/null_audio_io_device_type.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/fragments.h"
#include "audio/support/log_capture.h"
#include "audio/support/wav_bytes.h"

namespace audio::test {
namespace {

using NodeID = juce::AudioProcessorGraph::NodeID;


// Runs the engine on scripted output devices and checks what follows when devices vanish, change
// the rate or fail to open, and that MIDI input and keyboard calls reach the right node or hook.
// DevicesTest supplies the list of cards; a test edits that list or picks a device, and pushes
// audio through with script->Process. Results are read from sdk queries, graph nodes and the
// global hooks, whose lambdas capture locals of the test. The DevicesCreateTest cases do without
// the fixture because they look at engine creation itself.
PeakLimiterNode* Limiter(AudioContext* context) {
    auto* node = context->getGraph().getNodeForId(NodeID{static_cast<juce::uint32>(sdk::getMasterNodeId())});
    return dynamic_cast<PeakLimiterNode*>(node->getProcessor());
}

class DevicesTest : public ScriptedEngineTest {
protected:
    // "Card" and "Card 2" share a rate, so moving between them needs no reset, while "USB" at
    // 48000 forces one.
    std::vector<ScriptedDeviceInfo> Devices() override {
        return {{"Card", 44100.0}, {"WeMeet Audio", 44100.0}, {"USB", 48000.0}, {"Card 2", 44100.0}};
    }
    void TearDown() override {
        // The hooks are cleared before the base class tears down: the test body has returned by
        // now, so a late notice would call a lambda whose captured locals are gone.
        hooks::outputDeviceFailed = nullptr;
        hooks::deviceListChanged = nullptr;
        hooks::sampleRateReset = nullptr;
        hooks::midiNote = nullptr;
        hooks::midiControl = nullptr;
        ScriptedEngineTest::TearDown();
    }
};

TEST_F(DevicesTest, HiddenDevicesAreListedOnlyAsTheDefault) {
    script->devices = {{"Card", 44100.0}, {"WeMeet Audio", 44100.0}};
    script->defaultIndex = 0;
    EXPECT_EQ(sdk::getOutputAudioDeviceNames(), (std::vector<std::string>{"Card"}));
    script->defaultIndex = 1;
    // With the hidden device as default it is listed, and listed first, ahead of the script's own
    // order.
    EXPECT_EQ(sdk::getOutputAudioDeviceNames(), (std::vector<std::string>{"WeMeet Audio", "Card"}));
    // Moving the default does not move the engine: it stays on the device it opened.
    EXPECT_EQ(sdk::getCurrentOutputAudioDeviceName(), "Card");
}

TEST_F(DevicesTest, ListChangesReachTheHookInsideARunningQtLoop) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);  // the test program's application
    QtMessagePump pump;
    LogCapture log;
    std::atomic<int> changes{0};
    hooks::deviceListChanged = [&] { ++changes; };

    // Runs the Qt loop until `untilChanges` notices have arrived or `ms` pass.
    auto runLoop = [&](int untilChanges, int ms) {
        QEventLoop loop;
        QTimer deadline;
        // The deadline ends the loop even when no notice comes, which the second run below relies
        // on.
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        // The count is polled from a timer inside the loop, so the hook only counts and needs no
        // access to the loop.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (changes.load() >= untilChanges) {
                loop.quit();
            }
        });
        deadline.start(ms);
        poll.start(5);
        loop.exec();
    };

    // A device unplugged: the list is shorter.
    QTimer::singleShot(0, [&] { script->Change({{"Card", 44100.0}, {"USB", 48000.0}}, 0); });
    // The zero timer set above fires only once this loop runs, so the list changes while Qt is
    // dispatching. Going from four devices to two must give one notice.
    runLoop(1, 3000);
    EXPECT_EQ(changes.load(), 1);
    EXPECT_TRUE(log.Contains("Audio device callback"));

    // Renamed, same count: nothing to tell.
    QTimer::singleShot(0, [&] { script->Change({{"Card", 44100.0}, {"USB 2", 48000.0}}, 0); });
    // Asks for a second notice that must not come, so this run lasts its full 300 ms.
    runLoop(2, 300);
    EXPECT_EQ(changes.load(), 1);
}

TEST_F(DevicesTest, AnotherDeviceAtAnotherRateResetsTheEngineRate) {
    ASSERT_EQ(rate, 44100);
    const int id = sdk::addTrack(0);
    sdk::seek(1.0);
    LogCapture log;
    // The rates are sampled inside the hook to pin the order: it fires while the nodes still have
    // the old rate, so both values must read 44100 afterwards.
    int singerRateAtHook = 0;
    int limiterRateAtHook = 0;
    int resets = 0;
    hooks::sampleRateReset = [&] {
        ++resets;
        singerRateAtHook = SingerHead(context, id)->getNodeSampleRate();
        limiterRateAtHook = Limiter(context)->getNodeSampleRate();
    };

    // The same device again, or another one at the same rate: no reset.
    sdk::setOutputAudioDevice("Card");
    sdk::setOutputAudioDevice("Card 2");
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(sdk::getCurrentOutputAudioDeviceName(), "Card 2");

    sdk::setOutputAudioDevice("USB");
    EXPECT_EQ(sdk::getCurrentOutputAudioDeviceName(), "USB");
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(log.ContainsLine("Reset sample rate 48000"));
    EXPECT_EQ(singerRateAtHook, 44100);
    EXPECT_EQ(limiterRateAtHook, 44100);
    EXPECT_EQ(sdk::getSampleRate(), 48000);
    EXPECT_EQ(SingerHead(context, id)->getNodeSampleRate(), 48000);
    // Every clock moved with the rate, the limiter's too: the song position stays 1 s.
    EXPECT_EQ(SingerHead(context, id)->getPosition(), 48000);
    EXPECT_EQ(Limiter(context)->getNodeSampleRate(), 48000);
    EXPECT_DOUBLE_EQ(context->getCurrentTime(), 1.0);
    EXPECT_EQ(context->getFileWriter().getInputSpec().sampleRate, 48000);
    sdk::startBeat();
    script->Process(512);
    // One block of 512 at the new rate is about 0.01067 s; counted at 44100 it would be 0.01161 s,
    // so a clock left on the old rate shows up here.
    EXPECT_DOUBLE_EQ(context->getCurrentTime(), 1.0 + 512.0 / 48000.0);
}

TEST_F(DevicesTest, ADeviceThatWillNotOpenFallsBackWhilePlayingAndIsReported) {
    std::vector<std::pair<std::string, std::string>> reports;
    hooks::outputDeviceFailed = [&](std::string requested, std::string inUse) {
        reports.emplace_back(std::move(requested), std::move(inUse));
    };
    // The third field is failsToOpen: the device is listed, but opening it fails.
    script->devices.push_back({"Busy", 44100.0, true});
    // Leaves the first card, so that a fallback to the device last in use can be told from one to
    // the first in the list.
    sdk::setOutputAudioDevice("Card 2");
    const int id = sdk::addTrack(0);
    const int64_t pattern = sdk::addAISingerPattern(id, 0.0, 60.0, 0.0, 60.0);
    // Ten seconds of constant 0.25, enough to still be sounding after the failed switch.
    sdk::addFragment(id, pattern, MakeFragment(std::vector<float>(44100 * 10, 0.25f), 44100, 0.0));
    sdk::startBeat();
    script->Process(512);

    // Back on the device that played until now, still playing.
    sdk::setOutputAudioDevice("Busy");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(std::string("Busy"), std::string("Card 2")));
    EXPECT_EQ(sdk::getCurrentOutputAudioDeviceName(), "Card 2");
    script->Process(512);
    script->Process(512);
    EXPECT_GT(std::abs(script->left[256]), 0.1f);

    // That one cannot open any more either: the null device plays on in real time.
    for (auto& device : script->devices) {
        // "Card" and "USB" could still open, yet the null device is expected next: the fallback
        // tries the previous device and does not search the list.
        device.failsToOpen = device.name == "Card 2" || device.name == "Busy";
    }
    sdk::setOutputAudioDevice("Busy");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::make_pair(std::string("Busy"), std::string(NullAudioIODeviceType::kDeviceName)));
    EXPECT_EQ(sdk::getCurrentOutputAudioDeviceName(), NullAudioIODeviceType::kDeviceName);
    const double before = context->getCurrentTime();
    // The null device keeps its own time, so nothing is pushed through the script here; the test
    // waits up to 3 s for 0.1 s of song time to pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (context->getCurrentTime() < before + 0.1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(context->getCurrentTime(), before + 0.1);
    sdk::stopBeat();
}

TEST(DevicesCreateTest, NoMidiInputIsLogged) {
    auto script = std::make_shared<ScriptedDevices>();
    script->devices = {{"Card", 48000.0}};
    // The scripted devices have to be in place before sdk::create, which opens the output.
    ScriptedDeviceScope scope(script);
    LogCapture log;
    ASSERT_TRUE(sdk::create());
    EXPECT_TRUE(log.Contains("MIDI inputs is empty"));
    EXPECT_TRUE(log.Contains("audio::AudioContext::SetMIDIInput, index 0"));
    EXPECT_TRUE(sdk::getMidiInputDeviceNames().empty());
    // There is no fixture to do this, and a later test asserts that no engine exists when it
    // starts.
    sdk::destroy();
}

TEST_F(DevicesTest, KeyboardNotesGoToTheTrackOrThePiano) {
    ASSERT_TRUE(sdk::start());
    auto* piano = context->getPiano();
    const int id = sdk::addTrack(0);
    // Track id -1 stands for no track, which sends the note to the piano.
    sdk::noteOn(-1, 60);
    EXPECT_TRUE(piano->isNoteOn(60));
    sdk::noteOff(-1, 60);
    EXPECT_FALSE(piano->isNoteOn(60));

    // A singing track in piano mode sounds its own voice (note 100 is synthesised).
    sdk::setAISingerPianoMode(1);
    EXPECT_EQ(SingerHead(context, id)->getPianoMode(), 1);
    sdk::noteOn(id, 100);
    EXPECT_FALSE(piano->isNoteOn(100));
    float peak = 0.0f;
    // Eight blocks are 4096 samples, about 93 ms at 44100 Hz. The peak over all of them is taken
    // so that a voice that starts softly still counts.
    for (int i = 0; i < 8; ++i) {
        script->Process(512);
        peak = std::max(peak, juce::FloatVectorOperations::findMaximum(script->left.data(), 512));
    }
    EXPECT_GT(peak, 0.01f);
    sdk::allNotesOff();
    // Note 61 is started on the piano so that the second allNotesOff is checked there, after the
    // first was called with the track's note held.
    sdk::noteOn(-1, 61);
    sdk::allNotesOff();
    EXPECT_FALSE(piano->isNoteOn(61));
}

TEST_F(DevicesTest, PianoSamplesLoadOnlyForTheSampledKeys) {
    EXPECT_FALSE(sdk::loadPianoPitch({'x'}, 23));
    EXPECT_FALSE(sdk::loadPianoPitch({'x'}, 97));
    // Key 60 itself is accepted further down, so here it is the bytes that are refused.
    EXPECT_FALSE(sdk::loadPianoPitch({'n', 'o', 't'}, 60));
    const auto wav = MakeWav(std::vector<float>(44100 * 2, 0.5f), 44100, 2);
    ASSERT_TRUE(sdk::loadPianoPitch(std::vector<char>(wav.begin(), wav.end()), 60));
    // 2.3 s, two channels, at the engine rate.
    EXPECT_EQ(PianoSampleTable::Instance().Get(60).length, static_cast<int64_t>(44100 * 2.3 * 2));
    // 1 means the key was started, 0 that nothing was.
    EXPECT_EQ(sdk::playPianoKey(60), 1);
    EXPECT_EQ(sdk::playPianoKey(60), 0);  // already the key started last
    EXPECT_EQ(sdk::playPianoKey(20), 0);
}

TEST_F(DevicesTest, PianoSamplesLoadFromAWorkerWhileTheDeviceRateChanges) {
    const auto wav = MakeWav(std::vector<float>(44100 * 2, 0.5f), 44100, 2);
    const std::vector<char> bytes(wav.begin(), wav.end());
    std::atomic<int> loaded{0};
    std::thread worker([&] {
        for (int round = 0; round < 3; ++round) {
            for (int key = 60; key < 66; ++key) {
                loaded += sdk::loadPianoPitch(bytes, key) ? 1 : 0;
            }
        }
    });
    // Starting from 44100 this makes three real rate changes and ends at 48000, the rate the
    // lengths are checked against.
    for (const char* device : {"USB", "Card", "USB"}) {
        sdk::setOutputAudioDevice(device);
    }
    worker.join();
    // Three rounds of six keys make 18: no load may be refused because the rate changed under it.
    EXPECT_EQ(loaded.load(), 18);
    ASSERT_EQ(sdk::getSampleRate(), 48000);
    // The join only ends the load calls. Decoding may still be running, so the table is read after
    // it has finished.
    context->getPiano()->waitForDecoding();
    for (int key = 60; key < 66; ++key) {
        // At 48000 this is about 220800 values; a sample left over from 44100 would have about
        // 202860.
        EXPECT_EQ(PianoSampleTable::Instance().Get(key).length, static_cast<int64_t>(48000 * 2.3 * 2)) << key;
    }
}

// A worker never builds the engine: before create (or after destroy) its loads are refused.
TEST(DevicesCreateTest, APianoLoadFromAWorkerNeverCreatesTheEngine) {
    ASSERT_FALSE(sdk::exists());
    // The stopped flag is cleared so that it cannot be what refuses the load, and its earlier
    // value is put back at the end for the tests that follow.
    const bool wasStopped = SetEngineStopped(false);
    const auto wav = MakeWav(std::vector<float>(4410, 0.5f), 44100, 2);
    // Starts as true, so a false afterwards must have come from the call.
    bool result = true;
    // Joined in the same statement, so the result is written before it is read.
    std::thread([&] { result = sdk::loadPianoPitch(std::vector<char>(wav.begin(), wav.end()), 60); }).join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(sdk::exists());
    SetEngineStopped(wasStopped);
}

TEST_F(DevicesTest, MidiMessagesReachTheNoteAndControlHooks) {
    std::vector<std::pair<int, bool>> notes;
    std::vector<int> controls;
    hooks::midiNote = [&](int note, bool on) { notes.emplace_back(note, on); };
    hooks::midiControl = [&](int command) { controls.push_back(command); };
    LogCapture log;
    // The callback is called directly with no source device, so the test needs no MIDI hardware.
    // The checks follow at once: the hooks must have run by the time it returns.
    context->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, 0.8f));
    context->handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOff(1, 60));
    context->handleIncomingMidiMessage(nullptr,
                                       juce::MidiMessage::midiMachineControlCommand(juce::MidiMessage::mmc_stop));
    EXPECT_EQ(notes, (std::vector<std::pair<int, bool>>{{60, true}, {60, false}}));
    EXPECT_EQ(controls, (std::vector<int>{juce::MidiMessage::mmc_stop}));
    // The logged number is the command itself: mmc_stop is 1 in JUCE.
    EXPECT_TRUE(log.Contains("Midi machine control 1"));
}

}  // namespace
}  // namespace audio::test
