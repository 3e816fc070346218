/*
 * Checks playback control from three sides: its public methods, answers to rendering requests, and
 * engine hooks fired by hand. Tests that need a song open one first, act, and then compare the
 * control's own position and flags with the engine context, the emitted signals and the requests
 * drained by TakeRequests. Some requests hold back user edits until Answer delivers a handled or
 * failed reply. Hooks fired on another thread take effect through the GUI event loop, so those
 * tests turn the loop before they look, while hooks called on the test's own thread are checked
 * straight away.
 */
#include "audio/audio_control.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <map>
#include <thread>
#include <utility>

#include "audio/client/transport_fixture.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/sdk/engine_hooks.h"
#include "models/song_length.h"
#include "works/bean/note.h"

namespace zerlin::test {
namespace {

using Request = WorkRenderingRequestEvent;
using Reply = WorkRenderingResponseEvent;

class AudioControlTest : public TransportTest {};

// A missing key gives an empty QVariant, which converts to 0.0, so a result of 0 alone doesn't
// prove that a position was sent.
double PlayPos(const Request& request) { return request.params().value(Request::kPlayPos).toDouble(); }

/// Fires a hook on a thread of its own, as the engine does, and waits for that thread.
template <typename Fn>
void FromEngineThread(Fn fn) {
    // Joining only guarantees that the hook call has returned. Work that it queued for the GUI
    // thread still waits for the event loop.
    std::thread thread(fn);
    thread.join();
}

TEST_F(AudioControlTest, SeekClampsToTheWorkAndMovesRequestEngineAndPosition) {
    // The work is 10 s long, which is the upper limit for the seeks below.
    Open(MakeWork(10));
    struct Case {
        double asked;
        double expected;
    };
    // One case lies below the range, one above and one inside: -3 becomes 0, 12 becomes 10, and
    // 4.5 stays as it is.
    for (const Case& c : {Case{-3, 0}, Case{12, 10}, Case{4.5, 4.5}}) {
        SCOPED_TRACE(c.asked);
        // A new spy per case keeps the count to this one seek.
        QSignalSpy moved(control(), &AudioControl::PosChanged);
        control()->Seek(c.asked, false);
        EXPECT_DOUBLE_EQ(control()->GetPos(), c.expected);
        EXPECT_DOUBLE_EQ(control()->GetLastPlayPos(), c.expected);
        EXPECT_EQ(moved.count(), 1);
        const auto sent = TakeRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type(), Request::kSeek);
        // The type is checked as well as the value, because in the case that clamps to 0 a missing
        // position would also read as 0.
        EXPECT_EQ(sent[0].params().value(Request::kPlayPos).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(PlayPos(sent[0]), c.expected);
        EXPECT_NEAR(context->getCurrentTime(), c.expected, 1e-4);
    }
    // These works run at 960 ticks per second, so tick 1920 is 1920 / 960 = 2.0 s.
    control()->SeekToTick(1920);
    EXPECT_DOUBLE_EQ(control()->GetPos(), 2.0);
    EXPECT_EQ(control()->GetPosTick(), 1920);
}

TEST_F(AudioControlTest, PlayHoldsEditsUntilTheRenderingIsHandledOrFails) {
    Open(MakeWork(60));
    // Success and failure must both lift the hold; otherwise a failed rendering would leave the
    // transport locked.
    for (int ending : {Reply::kHandled, Reply::kFailed}) {
        SCOPED_TRACE(ending);
        control()->Play();
        auto sent = TakeRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type(), Request::kSinging);
        EXPECT_TRUE(sent[0].params().isEmpty());
        EXPECT_TRUE(control()->IsPlaying());
        EXPECT_FALSE(control()->CanOperate());

        // These replies report progress or other states and don't finish the request, so the hold
        // must outlast all four.
        for (int other : {Reply::kAccepted, Reply::kSingingFragmentDone, Reply::kSingingIdle, Reply::kReleased}) {
            Answer(other);
        }
        EXPECT_FALSE(control()->CanOperate());
        control()->Seek(5, false);  // refused while the answer is pending
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_DOUBLE_EQ(control()->GetPos(), 0.0);

        Answer(ending);
        EXPECT_TRUE(control()->CanOperate());
        control()->Stop();
        EXPECT_FALSE(control()->IsPlaying());
        // Discards whatever is left over from this round, since the next one expects exactly one
        // request after Play.
        TakeRequests();
    }
}

TEST_F(AudioControlTest, AHostSeekMovesTheTransportEvenWhileAnAnswerIsPending) {
    Open(MakeWork(60));
    control()->Play();
    TakeRequests();
    // Precondition of the test: with no answer pending, the seek below would prove nothing about
    // getting past the hold.
    ASSERT_FALSE(control()->CanOperate());
    FromEngineThread([] { audio::HookDawSeek(30); });
    EXPECT_DOUBLE_EQ(control()->GetPos(), 0.0);  // queued to the GUI thread
    // qWaitFor runs the event loop while it waits, and this is what lets the queued seek happen.
    // Exact comparison works because 30 passes through without arithmetic.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control()->GetPos() == 30.0; }, 2000));
    const auto sent = TakeRequests();
    // The host's seek also goes out as a rendering request, just like a seek made by the user,
    // although the earlier request is still unanswered.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(PlayPos(sent[0]), 30.0);
    EXPECT_NEAR(context->getCurrentTime(), 30.0, 1e-4);
}

TEST_F(AudioControlTest, HostLinkPlayingBlocksEditsAndCountsAsRendered) {
    Open(MakeWork(60));
    QSignalSpy status(control(), &AudioControl::VSTStatusChanged);
    audio::HookDawConnection(true);
    // A connected host doesn't block edits by itself; they are blocked only between its play and
    // stop.
    EXPECT_TRUE(control()->CanOperate());
    audio::HookDawPlay();
    EXPECT_TRUE(control()->IsDawConnected());
    EXPECT_TRUE(control()->IsDawPlaying());
    EXPECT_FALSE(control()->CanOperate());
    audio::HookDawStop();
    EXPECT_TRUE(control()->CanOperate());
    // Connection, play and stop emit one signal each. The first argument is false for the
    // connection but true for both play and stop, so it can't be read as "the host is playing".
    ASSERT_EQ(status.count(), 3);
    EXPECT_FALSE(status.at(0).at(0).toBool());
    EXPECT_TRUE(status.at(1).at(0).toBool());
    EXPECT_TRUE(status.at(2).at(0).toBool());
}

TEST_F(AudioControlTest, PlayStateChangesOnceAndLevelsAreShownUntilTheHoldRunsOut) {
    // A hold no loaded machine runs past; the test ends it itself below.
    control()->SetTimerIntervals(AudioControl::kCountInIntervalMs, 120000);
    QSignalSpy state(control(), &AudioControl::PlayStateChanged);
    QSignalSpy levels(control(), &AudioControl::RmsChanged);
    // Levels are stored by the device thread and shown by the next poll on the GUI thread.
    const auto settle = [] { QTest::qWait(3 * AudioControl::kEnginePollMs); };

    FromEngineThread([] { audio::HookLevel(3, 0.5f, 0.25f); });
    settle();
    EXPECT_EQ(levels.count(), 0);  // never played yet

    control()->SetPlaying(true);
    // Setting the same state again must not emit a second signal.
    control()->SetPlaying(true);
    ASSERT_EQ(state.count(), 1);
    EXPECT_TRUE(state.at(0).at(0).toBool());
    FromEngineThread([] {
        audio::HookLevel(3, 0.9f, 0.9f);
        audio::HookLevel(3, 0.5f, 0.25f);  // only the newest pair of a node is shown
        audio::HookLevel(7, 0.125f, 0.0f);
    });
    // Three reports give two signals, because the two for node 3 fall together into its newest
    // pair.
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 2; }, 60000));
    settle();
    ASSERT_EQ(levels.count(), 2);  // nothing new, nothing shown again
    // Keyed by node, so the test doesn't depend on which node is shown first. The expected values
    // are exact in binary, which makes comparing the floats directly sound.
    std::map<int, std::pair<float, float>> shown;
    for (const auto& args : levels) {
        shown[args.at(0).toInt()] = {args.at(1).toFloat(), args.at(2).toFloat()};
    }
    EXPECT_EQ(shown[3], std::make_pair(0.5f, 0.25f));
    EXPECT_EQ(shown[7], std::make_pair(0.125f, 0.0f));

    control()->SetPlaying(false);
    EXPECT_EQ(state.count(), 2);
    audio::HookLevel(3, 0.1f, 0.1f);  // within the hold
    ASSERT_TRUE(QTest::qWaitFor([&] { return levels.count() == 3; }, 60000));
    // The hold runs out: restarted with no time left, it ends at the next turn of the loop.
    control()->SetTimerIntervals(AudioControl::kCountInIntervalMs, 0);
    // Gives the zero-length hold timer a chance to fire before the next level arrives.
    QTest::qWait(20);
    audio::HookLevel(3, 0.1f, 0.1f);
    settle();
    EXPECT_EQ(levels.count(), 3);

    // Playing again opens the display once more. The pair is the same as the last one shown, so a
    // level is passed on even when its value hasn't changed.
    control()->SetPlaying(true);
    audio::HookLevel(3, 0.1f, 0.1f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return levels.count() == 4; }, 60000));
}

TEST_F(AudioControlTest, AnOutputDeviceThatWillNotOpenIsReportedWithTheDeviceInUse) {
    QSignalSpy failed(control(), &AudioControl::OutputDeviceFailed);
    // The name contains non-ASCII characters, which must come through the hook intact.
    audio::HookOutputDeviceFailed("USB 声卡", "Null output");
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("USB 声卡"));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Null output"));
    // After Release the same hook no longer reaches the signal, so the count stays at 1.
    control()->Release();
    audio::HookOutputDeviceFailed("USB", "");
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(AudioControlTest, PassingTheLoopEndSeeksBackToTheLoopStartOnTheGuiThread) {
    auto work = MakeWork(60);
    // Ticks 1920 to 3840 are 2 s to 4 s.
    work->set_loop_start(1920);
    work->set_loop_end(3840);
    Open(work);
    control()->SetLoopEnabled(true);
    EXPECT_TRUE(work->is_loop());
    // Drops anything sent while opening the work and enabling the loop, so that the later checks
    // see only what the position reports cause.
    TakeRequests();

    QThread* seek_thread = nullptr;
    // A direct connection runs the lambda on the thread that emits the request, so it records
    // where the seek really ran. A queued one would run it on the control's thread and hide a seek
    // made from the engine thread.
    QObject::connect(
        ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering, control(),
        [&](const Request&) { seek_thread = QThread::currentThread(); }, Qt::DirectConnection);
    // 3.5 s lies inside the loop, so the position follows the report and no request is sent.
    FromEngineThread([] { audio::HookPosition(3.5); });
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(control()->GetPos(), 3.5);
    EXPECT_TRUE(TakeRequests().empty());

    // 4.01 s is just past the loop end at 4 s, which turns the report into a seek to 2 s, with its
    // own request.
    FromEngineThread([] { audio::HookPosition(4.01); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return control()->GetPos() == 2.0; }, 2000));
    const auto sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(PlayPos(sent[0]), 2.0);
    EXPECT_EQ(seek_thread, QThread::currentThread());
    EXPECT_NEAR(context->getCurrentTime(), 2.0, 1e-4);

    // With the loop off the position runs on.
    control()->SetLoopEnabled(false);
    FromEngineThread([] { audio::HookPosition(4.5); });
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(control()->GetPos(), 4.5);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(AudioControlTest, MidiRecordingFromStopCountsInTwoBarsThenRecords) {
    Open(MakeWork(60));
    const int track = audio::sdk::addTrack(0);
    ASSERT_GE(track, 0);
    auto* singer = audio::test::SingerHead(context, track);
    ASSERT_NE(singer, nullptr);
    // The count-in lasts two bars, 4 s, so starting from 6 s leaves room to go back to 2 s without
    // reaching the start of the work.
    control()->Seek(6, false);
    TakeRequests();

    std::vector<int> statuses;
    QObject::connect(control(), &AudioControl::MidiRecordStatus, control(),
                     [&](AudioControl::MidiRecordType s) { statuses.push_back(s); });
    // Created after the seek, so that the seek's own signal isn't counted.
    QSignalSpy moved(control(), &AudioControl::PosChanged);

    control()->ToggleMidiRecord();
    EXPECT_EQ(statuses, std::vector<int>{AudioControl::kCountInStarted});
    EXPECT_NEAR(context->getCurrentTime(), 2.0, 1e-4);  // two bars of 2 s back
    // The engine has gone back to 2 s, but the shown position stays at 6 s, where recording will
    // begin.
    EXPECT_DOUBLE_EQ(control()->GetPos(), 6.0);
    EXPECT_TRUE(control()->IsMidiCountIn());
    EXPECT_FALSE(control()->CanOperate());
    EXPECT_FALSE(control()->IsMidiRecordOff());
    EXPECT_TRUE(control()->IsMetronomeOn());
    EXPECT_TRUE(context->getMetronome()->isEnabled());
    // Piano mode is on from the count-in until the recording stops, not just while notes are being
    // recorded.
    EXPECT_EQ(singer->getPianoMode(), 1);

    // Waits for the start status and at least two ticks. The loop below begins at index 1 to skip
    // the start status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() >= 3u; }, 60000));
    for (size_t i = 1; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], AudioControl::kCountInTick);
    }

    // Reports before the stored position are the count-in itself.
    FromEngineThread([] { audio::HookPosition(5.9); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(control()->IsMidiCountIn());
    EXPECT_EQ(moved.count(), 0);

    // Reaching the stored position exactly is enough to end the count-in; it needn't be passed.
    FromEngineThread([] { audio::HookPosition(6.0); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return control()->IsMidiRecordRunning(); }, 60000));
    EXPECT_EQ(statuses.back(), AudioControl::kRecordStarted);
    EXPECT_FALSE(control()->IsMidiCountIn());
    EXPECT_FALSE(control()->IsMetronomeOn());  // it was the count-in's
    EXPECT_FALSE(context->getMetronome()->isEnabled());
    const size_t after_start = statuses.size();
    // Leaves time for a tick timer that is still running to show itself as an extra status.
    QTest::qWait(500);
    EXPECT_EQ(statuses.size(), after_start);  // no more ticks
    EXPECT_EQ(singer->getPianoMode(), 1);

    control()->StopMidiRecord();
    EXPECT_EQ(statuses.back(), AudioControl::kRecordStopped);
    EXPECT_EQ(singer->getPianoMode(), 0);
    EXPECT_FALSE(control()->IsMidiRecording());
    EXPECT_TRUE(control()->CanOperate());
    control()->StopMidiRecord();  // not recording: nothing
    EXPECT_EQ(statuses.back(), AudioControl::kRecordStopped);
    // The two stop calls together add just one status.
    EXPECT_EQ(statuses.size(), after_start + 1);
}

TEST_F(AudioControlTest, MidiRecordingWhilePlayingStartsAtOnceAndInterruptsRendering) {
    Open(MakeWork(60));
    control()->SetPlaying(true);
    // Started by the user rather than by a count-in, so the end of the recording must not switch
    // it off.
    control()->StartMetronome();
    QSignalSpy statuses(control(), &AudioControl::MidiRecordStatus);
    control()->ToggleMidiRecord();
    // The first and only status is the start of recording: when playback is already running there
    // is no count-in.
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.at(0).at(0).value<AudioControl::MidiRecordType>(), AudioControl::kRecordStarted);
    EXPECT_TRUE(control()->IsMidiRecordRunning());
    const auto sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), Request::kInterrupt);
    EXPECT_EQ(sent[0].params().value(Request::kErrorCode), QVariant(1));

    // Play while recording only marks the play state; no rendering request.
    control()->Play();
    EXPECT_TRUE(TakeRequests().empty());

    control()->ToggleMidiRecord();  // the button again stops it
    EXPECT_EQ(statuses.last().at(0).value<AudioControl::MidiRecordType>(), AudioControl::kRecordStopped);
    EXPECT_TRUE(control()->IsMetronomeOn());  // the user's metronome stays on
}

TEST_F(AudioControlTest, RecordTargetComesFromTheViewsOrTheOnlySingingTrack) {
    auto work = MakeWork(10);
    auto first = std::make_shared<SingTrack>("#ff0000", "s1");
    work->AddTrack(first);
    Open(work);
    // With a single singing track the choice is clear, so it succeeds before any callback is set.
    EXPECT_TRUE(control()->SelectRecordTarget());
    EXPECT_EQ(control()->GetRecordTarget(), first);

    auto second = std::make_shared<SingTrack>("#00ff00", "s2");
    work->AddTrack(second);
    // Clears the earlier choice. With two singing tracks and no callbacks there is nothing to
    // decide between them, so selection fails.
    control()->SetRecordTarget(nullptr);
    EXPECT_FALSE(control()->SelectRecordTarget());
    // One view declines and the other supplies the track. The callback sets the target itself, and
    // its return value only tells whether it did.
    control()->SetTrackRecordTargetCallback([] { return false; });
    control()->SetPianoRecordTargetCallback([&] {
        control()->SetRecordTarget(second);
        return true;
    });
    EXPECT_TRUE(control()->SelectRecordTarget());
    EXPECT_EQ(control()->GetRecordTarget(), second);
}

TEST_F(AudioControlTest, RenderedAtPosFollowsTheSegmentsUnderThePlayHead) {
    auto work = MakeWork(20);
    auto track = std::make_shared<SingTrack>("#ff0000", "s1");
    work->AddTrack(track);
    auto pattern = std::make_shared<SingPattern>(1920, 3840);  // 2 s to 6 s
    track->AddPattern(pattern);
    // Segment times count from the start of the pattern, which is at 2 s: 0 to 1 becomes 2 s to 3
    // s, and 1 to 3 becomes 3 s to 5 s.
    pattern->SetSegment(1, 0.0, 1.0, true);     // gap
    pattern->SetSegment(777, 1.0, 3.0, false);  // fragment: 3 s to 5 s
    Open(work);

    struct Case {
        double pos;
        bool rendered;
    };
    // Both edges of the unready fragment, 3.0 and 5.0, count as inside it. At 5.5 the pattern goes
    // on but has no segment, and that counts as rendered.
    for (const Case& c : {Case{2.5, true}, Case{3.0, false}, Case{4.0, false}, Case{5.0, false}, Case{5.5, true}}) {
        SCOPED_TRACE(c.pos);
        control()->Seek(c.pos, false);
        EXPECT_EQ(control()->IsRenderedAtPos(), c.rendered);
    }
    // Returns to the middle of the unready fragment, so that a true result below can come only
    // from the host playing and later from the fragment being marked ready.
    control()->Seek(4.0, false);
    audio::HookDawConnection(true);
    audio::HookDawPlay();
    EXPECT_TRUE(control()->IsRenderedAtPos());
    audio::HookDawStop();
    EXPECT_FALSE(control()->IsRenderedAtPos());
    pattern->MarkSegmentReady(777);
    EXPECT_TRUE(control()->IsRenderedAtPos());
}

TEST_F(AudioControlTest, EngineHooksBecomeSignalsAndReleaseKeepsOnlyTheHostLink) {
    control();
    QSignalSpy progress(control(), &AudioControl::ExportAudioProgress);
    QSignalSpy end(control(), &AudioControl::ExportAudioEnd);
    QSignalSpy failed(control(), &AudioControl::ExportAudioFailed);
    QSignalSpy notes(control(), &AudioControl::MidiInput);
    QSignalSpy commands(control(), &AudioControl::MidiControl);
    QSignalSpy devices(control(), &AudioControl::AudioDeviceChanged);
    audio::HookExportProgress(0.25);
    audio::HookExportEnd(true);
    audio::HookMidiNote(60, true);
    audio::HookMidiControl(2);
    audio::HookDeviceListChanged();
    ASSERT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(progress.at(0).at(0).toDouble(), 0.25);
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    // A failed export is reported through its own signal; the end signal is kept for success.
    audio::HookExportEnd(false);
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(failed.count(), 1);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toInt(), 60);
    EXPECT_TRUE(notes.at(0).at(1).toBool());
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 2);
    EXPECT_EQ(devices.count(), 1);

    // Release clears the engine's hooks but leaves the host's in place, so the host can still
    // reach the control until the object is destroyed.
    control()->Release();
    EXPECT_FALSE(audio::hooks::position.IsSet());
    EXPECT_FALSE(audio::hooks::level.IsSet());
    EXPECT_FALSE(audio::hooks::exportProgress.IsSet());
    EXPECT_FALSE(audio::hooks::exportEnd.IsSet());
    EXPECT_FALSE(audio::hooks::midiNote.IsSet());
    EXPECT_FALSE(audio::hooks::midiControl.IsSet());
    EXPECT_FALSE(audio::hooks::deviceListChanged.IsSet());
    EXPECT_TRUE(audio::hooks::dawConnection.IsSet());
    EXPECT_TRUE(audio::hooks::dawSeek.IsSet());

    // Gone with the object, so no hook is left pointing at it.
    Singleton<AudioControl>::DestroyInstance();
    EXPECT_FALSE(audio::hooks::dawConnection.IsSet());
    EXPECT_FALSE(audio::hooks::dawPlay.IsSet());
    EXPECT_FALSE(audio::hooks::dawStop.IsSet());
    EXPECT_FALSE(audio::hooks::dawSeek.IsSet());
}

TEST_F(AudioControlTest, RequestsForParametersInterruptAndExport) {
    Open(MakeWork(10));
    control()->RequestParams(true);
    EXPECT_FALSE(control()->CanOperate());
    // Interrupt and export requests go out although the parameter request is still unanswered,
    // whereas a seek would be refused at this point.
    control()->InterruptRendering();
    control()->RequestExportRendering();
    const auto sent = TakeRequests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type(), Request::kParameters);
    EXPECT_EQ(sent[1].type(), Request::kInterrupt);
    EXPECT_EQ(sent[1].params().value(Request::kErrorCode).typeId(), QMetaType::Int);
    // An export has no request type of its own: it is a singing request marked with the export
    // flag.
    EXPECT_EQ(sent[2].type(), Request::kSinging);
    EXPECT_EQ(sent[2].params().value(Request::kExportAudio), QVariant(true));
    Answer(Reply::kHandled);
    EXPECT_TRUE(control()->CanOperate());
}

// Engine threads report positions and levels while the GUI thread seeks and plays: the shared
// state is atomics and every action lands on the GUI thread (run under ThreadSanitizer).
TEST_F(AudioControlTest, HooksFromEngineThreadsRaceTheGuiThreadSafely) {
    auto work = MakeWork(60);
    work->set_loop_start(0);
    // 960 ticks put the loop end at 1 s, well within the range that the audio thread reports.
    work->set_loop_end(960);
    work->set_is_loop(true);
    Open(work);
    control();
    std::atomic<bool> stop{false};
    std::thread audio_thread([&] {
        double t = 0;
        while (!stop.load()) {
            audio::HookPosition(t);
            audio::HookLevel(0, 0.5f, 0.5f);
            // Sweeps from 0 to just over 2 s in steps of 0.01, so the reports keep crossing the
            // loop end and causing seeks while the GUI thread makes its own.
            t = t > 2 ? 0 : t + 0.01;
        }
    });
    std::thread midi_thread([&] {
        while (!stop.load()) {
            audio::HookMidiNote(60, true);
            audio::HookExportProgress(0.5);
            std::this_thread::yield();
        }
    });
    // A plain int is enough, because the connection's context object makes the lambda run on the
    // GUI thread.
    int moves = 0;
    QObject::connect(control(), &AudioControl::PosChanged, control(), [&] { ++moves; });
    for (int i = 0; i < 200; ++i) {
        control()->SetPlaying(i % 2 == 0);
        // Seeks go from 0 to 0.9 s, inside the loop, and mix with the position reports in an order
        // that changes from run to run. That is why the test only asks for some moves at the end.
        control()->Seek(0.1 * (i % 10), false);
        control()->IsRenderedAtPos();
        QCoreApplication::processEvents();
    }
    stop.store(true);
    // Both threads must be finished before the control is destroyed, since they would otherwise go
    // on firing hooks during its destruction.
    audio_thread.join();
    midi_thread.join();
    QCoreApplication::processEvents();
    Singleton<AudioControl>::DestroyInstance();
    QCoreApplication::processEvents();  // queued events for the gone object are dropped
    EXPECT_GT(moves, 0);
}

// Playback ran on past the song's end, to the work's last bar, until Stop. It now stops where the
// last note ends (the length the export takes); with "back to the start" chosen the play head
// returns to where playback started, and Play from the end starts the song again.
TEST_F(AudioControlTest, PlaybackStopsAtTheSongsEndOnTheNullDevice) {
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "back to the start" : "stays at the end");
        auto work = MakeWork(60);
        auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("singer"));
        auto pattern = std::make_shared<SingPattern>(0, 1920);
        // The note ends at tick 480, or 0.5 s, while the pattern runs to 2 s and the work to 60 s.
        // Stopping at either of those would therefore show up as a wrong end.
        pattern->AddNote(std::make_shared<Note>(240, 240, 60));  // 0.25 s to 0.5 s
        track->AddPattern(pattern);
        work->AddTrack(track);
        work->set_is_last_play(back);
        Open(work);
        const double end = WholeSongRange(*work).end;
        ASSERT_DOUBLE_EQ(end, 0.5);
        ASSERT_TRUE(audio::sdk::start());

        // Starts away from 0, so that returning to the place where playback began can be told
        // apart from returning to the start of the song.
        control()->Seek(0.125, false);
        control()->Play();
        // The handled reply settles the request made by Play; StartPlayback then sets the engine
        // going.
        Answer(Reply::kHandled);
        control()->StartPlayback();
        ASSERT_TRUE(control()->IsEnginePlaying());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control()->IsPlaying(); }, 30000)) << control()->GetPos();
        EXPECT_FALSE(control()->IsEnginePlaying());
        if (back) {
            EXPECT_DOUBLE_EQ(control()->GetPos(), 0.125);
            EXPECT_NEAR(context->getCurrentTime(), 0.125, 1e-3);
        } else {
            // The position may land a little past the end, so it is checked against a range.
            // Staying below 60 shows that playback didn't run to the end of the work.
            EXPECT_GE(control()->GetPos(), end);
            EXPECT_LT(control()->GetPos(), 60.0);
            control()->Play();
            EXPECT_DOUBLE_EQ(control()->GetPos(), 0.0);
            Answer(Reply::kHandled);
            // Ends the playback state begun by the second Play before the device is stopped.
            control()->StopPlayback();
            control()->SetPlaying(false);
        }
        ASSERT_TRUE(audio::sdk::stop());
        TakeRequests();
    }
}

}  // namespace
}  // namespace zerlin::test
