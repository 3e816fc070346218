/*
 * Runs AudioBridge against an engine graph and checks what reaches it from the work model: tracks,
 * patterns, gains, reverb, solo and mute, and tempo or sample-rate changes. A test builds a Work,
 * opens it, calls the bridge or runs an edit command, and then reads the processors in the graph,
 * which the fixture finds by engine track id. AddTrack or a rebuild must come first, since a track
 * has no engine id before that. Rendering requests are collected with TakeRequests and answered by
 * hand with Answer. Waveforms, piano keys and delayed requests arrive later, so the tests run the
 * event loop until they show up.
 */
#include "audio/audio_bridge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>

#include "audio/client/transport_fixture.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/piano_sample_table.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/raw_audio_node.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/support/audio_files.h"
#include "audio/support/wav_bytes.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "models/rendering/singing_queue.h"
#include "util/worker_pool.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"

namespace zerlin::test {
namespace {

using Request = WorkRenderingRequestEvent;
using Reply = WorkRenderingResponseEvent;

class AudioBridgeTest : public TransportTest {
protected:
    void TearDown() override {
        // The bridge goes before the base fixture takes down the engine and document it works on.
        Singleton<AudioBridge>::DestroyInstance();
        TransportTest::TearDown();
    }
    AudioBridge* bridge() { return AudioBridge::GetInstance(); }

    /// The last node of the track's chain in the engine, or null.
    audio::PanoramaNode* Panorama(int track_id) {
        // The panorama node has an id of its own, so it is found by the track id its processor
        // carries; the cast passes over the other kinds of node.
        for (auto* node : context->getGraph().getNodes()) {
            auto* panorama = dynamic_cast<audio::PanoramaNode*>(node->getProcessor());
            if (panorama != nullptr && panorama->getTrackId() == track_id) {
                return panorama;
            }
        }
        return nullptr;
    }

    // The head of a track's chain uses the engine track id as its node id, so a track id can be
    // passed here. The result is null both for an unknown id and for a processor of another type.
    template <typename T>
    T* NodeOf(int id) {
        auto* node = context->getGraph().getNodeForId(juce::AudioProcessorGraph::NodeID{static_cast<juce::uint32>(id)});
        return node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr;
    }
    /// The node right after the track's head: a singing track's reverb.
    audio::PresetReverbNode* Reverb(int track_id) {
        // Follows the first connection that leaves channel 0 of the head. If that leads to
        // something other than a reverb, the cast gives null, as it does for a chain without one.
        for (const auto& c : context->getGraph().getConnections()) {
            if (c.source.nodeID.uid == static_cast<juce::uint32>(track_id) && c.source.channelIndex == 0) {
                return NodeOf<audio::PresetReverbNode>(static_cast<int>(c.destination.nodeID.uid));
            }
        }
        return nullptr;
    }
    /// A mono WAV file at the engine rate holding `seconds` of a constant level.
    QString Wav(const std::string& name, double seconds, float level = 0.25f) {
        const auto bytes = audio::test::MakeWav(std::vector<float>(static_cast<size_t>(seconds * rate), level), rate, 1);
        const std::string path = folder.File(name);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return QString::fromStdString(path);
    }
    // Counts what the spy has gathered since it was made or last cleared. Waiting runs the event
    // loop, which the results of the pool need in order to reach the GUI thread; after 20 s it
    // gives false.
    static bool WaitForRefreshes(QSignalSpy& spy, int count) {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 20000);
    }

    audio::test::TempFolder folder;

    // Changes only the model: the track gets no engine id until the bridge adds or rebuilds it. A
    // null pattern gives an empty track.
    static std::shared_ptr<SingTrack> SingTrackWith(const std::shared_ptr<Work>& work,
                                                     std::shared_ptr<SingPattern> pattern) {
        auto track = std::make_shared<SingTrack>("#ff0000", "singer");
        work->AddTrack(track);
        if (pattern) {
            track->AddPattern(pattern);
        }
        return track;
    }
};

TEST_F(AudioBridgeTest, OpeningAWorkFillsDefaultsReleasesThenRebuildsOnceOnTheReleasedAnswer) {
    auto work = std::make_shared<Work>();  // no tempo, signature or key
    work->set_duration(9600);
    work->set_loop_start(3840);
    work->set_loop_end(1920);
    auto pattern = std::make_shared<SingPattern>(960, 1920);
    auto sing = SingTrackWith(work, pattern);
    auto second = SingTrackWith(work, nullptr);
    Open(work);
    // The document clears its history on each kWorkLoaded.
    QObject listening;
    int clears = 0;
    // The context object ties the connection to this test body. Without it the lambda would still
    // be connected during TearDown, when the counter it refers to is gone.
    QObject::connect(CurrentDocument(), &Document::Changed, &listening, [&](const ModelNotice& notice) {
        clears += notice.what == ModelNotice::What::kWorkLoaded ? 1 : 0;
    });

    // This call does everything up to the release request: it adds a tempo, a signature and a key
    // at tick 0 and turns the reversed loop 3840 to 1920 into 1920 to 3840. The engine tracks have
    // to wait for the answer, so that nothing is built while the old state is still being
    // released.
    bridge()->PrepareWork();
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_EQ(work->GetTempo(0)->pos(), 0);
    EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120);
    ASSERT_EQ(work->GetBeatCount(), 1);
    EXPECT_EQ(work->GetBeat(0)->pos(), 0);
    EXPECT_EQ(work->GetBeat(0)->numerator(), 4);
    EXPECT_EQ(work->GetBeat(0)->denominator(), 4);
    ASSERT_EQ(work->GetToneCount(), 1);
    EXPECT_EQ(work->GetTone(0)->pos(), 0);
    EXPECT_EQ(work->GetTone(0)->tone(), "-");
    EXPECT_EQ(work->loop_start(), 1920);
    EXPECT_EQ(work->loop_end(), 3840);
    auto sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), Request::kRelease);

    Answer(Reply::kHandled);  // not the release answer
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(sing->engine_track_id(), -1);
    EXPECT_TRUE(TakeRequests().empty());

    // The rebuild runs inside this answer. It gives each track its own engine id, copies the
    // track's id into the pattern, and sends a seek to 0 at once, while the parameters request
    // follows on a timer.
    Answer(Reply::kReleased);
    EXPECT_EQ(clears, 1);
    EXPECT_GE(sing->engine_track_id(), 0);
    EXPECT_GE(second->engine_track_id(), 0);
    EXPECT_NE(sing->engine_track_id(), second->engine_track_id());
    EXPECT_EQ(pattern->pattern_id().engine_track_id(), sing->engine_track_id());
    EXPECT_GT(pattern->pattern_id().engine_pattern_id(), 0);
    EXPECT_NE(audio::test::SingerHead(context, sing->engine_track_id()), nullptr);
    sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), Request::kSeek);
    EXPECT_DOUBLE_EQ(sent[0].params().value(Request::kPlayPos).toDouble(), 0.0);

    QTest::qWait(50);
    EXPECT_TRUE(TakeRequests().empty());  // the parameters request waits 100 ms
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests_->count() > 0; }, 2000));
    sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), Request::kParameters);

    // Rebuilt once: a later released answer (of another open) does not rebuild again.
    const int id = sing->engine_track_id();
    Answer(Reply::kReleased);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(sing->engine_track_id(), id);
}

TEST_F(AudioBridgeTest, SoloAndMuteDecideWhichTracksTheEngineSilences) {
    auto work = MakeWork(10);
    auto a = SingTrackWith(work, nullptr);
    auto b = SingTrackWith(work, nullptr);
    auto c = SingTrackWith(work, nullptr);
    Open(work);
    for (const auto& track : {a, b, c}) {
        bridge()->AddTrack(track, false);
        ASSERT_NE(Panorama(track->engine_track_id()), nullptr);
    }
    struct Case {
        bool solo[3];
        bool mute[3];
        bool silenced[3];
    };
    // A track is silent if it is muted, or if some track is solo and it is not. In the first row b
    // is solo but falls silent through its own mute, and c through the solo of the others. Without
    // a solo only the mute counts, and in the last row the solo of c silences both a and b.
    const Case cases[] = {
        {{true, true, false}, {false, true, false}, {false, true, true}},
        {{false, false, false}, {false, true, false}, {false, true, false}},
        {{false, false, true}, {false, false, false}, {true, true, false}},
    };
    const std::shared_ptr<SingTrack> tracks[] = {a, b, c};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            tracks[i]->set_solo(c.solo[i]);
            tracks[i]->set_mute(c.mute[i]);
        }
        // One call settles all tracks, because a solo on one changes the outcome for the others.
        bridge()->ModifySoloOrMute();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Panorama(tracks[i]->engine_track_id())->isMuted(), c.silenced[i]);
        }
    }
}

TEST_F(AudioBridgeTest, DecibelsReachTheEngineAsLinearGains) {
    EXPECT_NEAR(AudioBridge::DbToGain(-6), 0.501, 0.001);
    EXPECT_FLOAT_EQ(AudioBridge::DbToGain(0), 1.0f);

    auto work = MakeWork(10);
    auto track = SingTrackWith(work, nullptr);
    Open(work);
    track->set_volume(-6);
    track->set_pan(-5);
    bridge()->AddTrack(track, true);
    auto* panorama = Panorama(track->engine_track_id());
    ASSERT_NE(panorama, nullptr);
    // -6 dB is 10^(-6/20), about 0.501. A pan of -5 leaves the left side at 1 and lowers the right
    // to 1 - 5/10 = 0.5; the overall gain is kept apart from both.
    EXPECT_NEAR(panorama->getGain(), 0.501, 0.001);
    EXPECT_FLOAT_EQ(panorama->getLeftGain(), 1.0f);
    EXPECT_FLOAT_EQ(panorama->getRightGain(), 0.5f);
    track->set_volume(0);
    // The node found earlier is read again, so the new volume must reach the existing chain and
    // not a rebuilt one.
    bridge()->ModifyVolumeAndPan(track);
    EXPECT_FLOAT_EQ(panorama->getGain(), 1.0f);
}

// Commands change only the model; their notices reach the engine through the bridge, both ways,
// and before anyone else hears them, so a screen reading the engine on a notice finds it current.
TEST_F(AudioBridgeTest, EditCommandsReachTheEngineThroughTheirNotices) {
    // Connected before the bridge exists, so it would hear notices before the bridge did if the
    // bridge listened on the same signal.
    audio::PanoramaNode* panorama = nullptr;
    // -1 stands for "no notice heard", as no gain set here is negative. It is put back before each
    // step, so a step that sends no notice fails the comparison below.
    float gain_heard = -1;
    const auto screen = QObject::connect(CurrentDocument(), &Document::Changed, [&](const ModelNotice&) {
        if (panorama != nullptr) {
            gain_heard = panorama->getGain();
        }
    });
    ASSERT_FALSE(Singleton<AudioBridge>::HasInstance());
    auto work = MakeWork(10);
    auto sing = SingTrackWith(work, nullptr);
    auto other = SingTrackWith(work, nullptr);
    sing->set_is_reverb_open(true);
    Open(work);
    bridge()->AddTrack(sing, true);
    bridge()->AddTrack(other, true);
    panorama = Panorama(sing->engine_track_id());
    auto* reverb = Reverb(sing->engine_track_id());
    ASSERT_NE(panorama, nullptr);
    ASSERT_NE(reverb, nullptr);

    TrackVolumeCommand volume(*CurrentDocument(), sing);
    // The commands do not read the old state from the track; undo goes back to what is given here.
    // 0 dB is a gain of 1 and -6 dB about 0.501, the values the steps look for.
    volume.SetOldVolume(0);
    volume.SetNewVolume(-6);
    TrackReverbCommand reverb_off(*CurrentDocument(), sing);
    reverb_off.SetOldReverb(true, 0, 0);
    reverb_off.SetNewReverb(false, 0, 0);
    TrackSoloMuteCommand solo_other(*CurrentDocument(), other);
    solo_other.SetOldState(false, false);
    solo_other.SetNewState(true, false);

    struct Step {
        const char* name;
        std::function<void()> run;
        std::function<bool()> engine_holds;
    };
    // The steps share one state and must run in this order, each undo taking back the step before
    // it. The solo steps change the other track but look at this one, which falls silent only
    // through that solo.
    const Step steps[] = {
        {"volume", [&] { volume.redo(); }, [&] { return std::abs(panorama->getGain() - 0.501f) < 0.001f; }},
        {"volume undone", [&] { volume.undo(); }, [&] { return panorama->getGain() == 1.0f; }},
        {"volume redone", [&] { volume.redo(); }, [&] { return std::abs(panorama->getGain() - 0.501f) < 0.001f; }},
        {"reverb off", [&] { reverb_off.redo(); }, [&] { return !reverb->isEnabled(); }},
        {"reverb on again", [&] { reverb_off.undo(); }, [&] { return reverb->isEnabled(); }},
        {"other track solo", [&] { solo_other.redo(); }, [&] { return panorama->isMuted(); }},
        {"solo undone", [&] { solo_other.undo(); }, [&] { return !panorama->isMuted(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        gain_heard = -1;
        step.run();
        EXPECT_TRUE(step.engine_holds());
        // The reverb and solo steps leave the gain alone, so for them this proves that a notice
        // was sent at all; for the volume steps it also proves that the engine was updated first.
        EXPECT_EQ(gain_heard, panorama->getGain());
    }
    // This connection has no context object and its lambda refers to locals, so it has to be cut
    // by hand before they go out of scope.
    QObject::disconnect(screen);

    // A track added by a command gets its engine track before its header row hears of it; undo
    // drops it again.
    auto added = std::make_shared<SingTrack>("#00ff00", "singer");
    TrackChangedCommand add(*CurrentDocument(), added);
    add.SetChange(false, 2);
    int engine_id_heard = -1;
    const auto header = QObject::connect(CurrentDocument(), &Document::Changed,
                                         [&](const ModelNotice& notice) {
                                             if (notice.what == ModelNotice::What::kTrackAdded) {
                                                 // The id is copied inside the handler because a look
                                                 // after redo() could not tell whether the engine
                                                 // track came before the notice or after it.
                                                 engine_id_heard = notice.track->engine_track_id();
                                             }
                                         });
    add.redo();
    QObject::disconnect(header);
    EXPECT_NE(engine_id_heard, -1);
    EXPECT_EQ(engine_id_heard, added->engine_track_id());
    EXPECT_NE(Panorama(added->engine_track_id()), nullptr);
    add.undo();
    EXPECT_EQ(Panorama(added->engine_track_id()), nullptr);
}

TEST_F(AudioBridgeTest, ASampleRateChangeRequestsEverySingingPatternAgainAtOnce) {
    auto work = MakeWork(10);
    auto p1 = std::make_shared<SingPattern>(0, 960);
    auto p2 = std::make_shared<SingPattern>(960, 960);
    SingTrackWith(work, p1)->AddPattern(p2);
    Open(work);
    // Creating the bridge is what installs the sample-rate hook, so the bare call is needed.
    bridge();
    SingingQueue* queue = SingingQueue::GetInstance();
    // Drops what opening the work may have queued or sent, so that only the effect of the hook is
    // counted.
    queue->Clear();
    TakeRequests();
    // The hook queues the patterns at once but leaves the request to the event loop. One request
    // then covers both patterns.
    audio::HookSampleRateReset();
    EXPECT_TRUE(queue->Waits(*p1));
    EXPECT_TRUE(queue->Waits(*p2));
    // Sent once the engine has the new rate, without waiting for a Play.
    EXPECT_TRUE(TakeRequests().empty());
    QCoreApplication::processEvents();
    const auto sent = TakeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type(), WorkRenderingRequestEvent::kSinging);
    EXPECT_TRUE(sent[0].params().isEmpty());

    // The hook is global to the engine, so Release has to clear it; otherwise a later rate change
    // would still call into the bridge.
    bridge()->Release();
    EXPECT_FALSE(audio::hooks::sampleRateReset.IsSet());
}

TEST_F(AudioBridgeTest, ATempoChangeKeepsAudioInPlaceAndMarksSingingForRendering) {
    auto work = MakeWork(20);
    auto audio_track = std::make_shared<AudioTrack>();
    work->AddTrack(audio_track);
    // The file need not exist, since the new positions come from ticks and tempos alone.
    auto clip = std::make_shared<AudioPattern>(QStringLiteral("/nonexistent/clip.mp3"), "clip", 1920, 1920, 480, 960);
    audio_track->AddPattern(clip);
    auto sung = std::make_shared<SingPattern>(1920, 1920);
    SingTrackWith(work, sung);
    Open(work);
    bridge()->AddTrack(work->GetTrack(0), false);
    bridge()->AddTrack(work->GetTrack(1), false);
    SingingQueue* queue = SingingQueue::GetInstance();
    // Cleared after the tracks are added, so what waits below was put there by the tempo change.
    queue->Clear();
    QSignalSpy expand(bridge(), &AudioBridge::SnModifyPatternToExpand);

    // At 120 bpm with 480 ticks a beat, 1920 ticks last 2 s; at 60 bpm the same 2 s take 960. The
    // clip's four values are halved to keep its time, while the singing pattern keeps its ticks,
    // lasts twice as long and must be rendered again.
    ASSERT_TRUE(work->ModifyTempo(0, 60));
    // ModifyTempo changes only the model; the bridge acts on this notice.
    CurrentDocument()->Tell({ModelNotice::What::kTempoChanged});
    EXPECT_EQ(clip->real_pos(), 960);  // still 2 s
    EXPECT_EQ(clip->real_dur(), 960);
    EXPECT_EQ(clip->play_pos(), 240);
    EXPECT_EQ(clip->play_dur(), 480);
    ASSERT_EQ(expand.count(), 1);
    EXPECT_EQ(expand.at(0).at(0).toInt(), 1920);
    EXPECT_TRUE(queue->Waits(*sung));
    EXPECT_FALSE(queue->Waits(*clip));
}

TEST_F(AudioBridgeTest, AnAudioClipPlaysFromItsFileAndItsWaveformArrivesOnTheGuiThread) {
    auto work = MakeWork(20);
    auto track = std::make_shared<AudioTrack>();
    track->set_volume(-6);
    track->set_pan(10);
    work->AddTrack(track);
    // At tick 960 (1 s), the whole 1 s file.
    auto clip = std::make_shared<AudioPattern>(Wav("clip.wav", 1.0), "clip", 960, 960, 0, 960);
    track->AddPattern(clip);
    Open(work);
    QSignalSpy results(bridge(), &AudioBridge::RefreshAudioPatternResult);
    std::vector<QThread*> emitted_on;
    // A direct connection runs the lambda on the thread that emits, so the recorded thread is the
    // emitting one. A queued connection would show the bridge's own thread whatever the pool did.
    QObject::connect(bridge(), &AudioBridge::RefreshAudioPatternResult, bridge(),
            [&] { emitted_on.push_back(QThread::currentThread()); }, Qt::DirectConnection);

    bridge()->AddTrack(track, true);
    const int track_id = track->engine_track_id();
    // On an audio track the head of the chain is the node that holds the clips, so the track id
    // finds it.
    auto* raw = NodeOf<audio::RawAudioNode>(track_id);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->patternCount(), 1u);
    const int64_t id = clip->pattern_id().engine_pattern_id();
    EXPECT_EQ(clip->pattern_id().engine_track_id(), track_id);
    ASSERT_NE(raw->getPattern(id), nullptr);
    // Tick 960 is 1 s at 120 bpm, so the start in samples equals the rate.
    EXPECT_EQ(raw->getPattern(id)->getRealStart(), rate);
    EXPECT_TRUE(clip->is_added_to_engine());
    EXPECT_EQ(results.count(), 1);  // registered; the waveform comes later
    EXPECT_FALSE(clip->is_fragments_loaded());
    auto* panorama = Panorama(track_id);
    ASSERT_NE(panorama, nullptr);
    EXPECT_NEAR(panorama->getGain(), 0.501, 0.001);
    EXPECT_FLOAT_EQ(panorama->getLeftGain(), 0.0f);  // hard right

    ASSERT_TRUE(WaitForRefreshes(results, 2));
    EXPECT_TRUE(clip->is_fragments_loaded());
    ASSERT_EQ(clip->GetFragmentCount(), 1);  // a mono file
    EXPECT_NEAR(static_cast<double>(clip->GetFragments().front().size()), rate, 2);
    EXPECT_EQ(clip->sample_rate(), rate);
    EXPECT_EQ(emitted_on, (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));

    // Moved, shifted and muted in the model, then pushed.
    clip->set_real_pos(1920);
    clip->set_rising_falling_tone(2);
    bridge()->ModifyPattern(clip);
    EXPECT_EQ(raw->getPattern(id)->getRealStart(), 2 * rate);
    EXPECT_DOUBLE_EQ(clip->real_pos_seconds(), 2.0);
    EXPECT_FLOAT_EQ(raw->getPattern(id)->getPitch(), 2.0f);
    Prepare();
    // The clip now covers 2.0 to 3.0 s, so 2.5 s lies well inside it. The level is measured on
    // channel 1 because the hard-right pan leaves channel 0 silent even while the clip plays.
    audio::sdk::seek(2.5);
    audio::sdk::startBeat();
    EXPECT_GT(Render(block).getMagnitude(1, 0, block), 0.0f);
    clip->set_is_mute(true);
    bridge()->ModifyPattern(clip);
    EXPECT_EQ(Render(block).getMagnitude(1, 0, block), 0.0f);
    audio::sdk::stopBeat();

    bridge()->RemovePattern(clip);
    EXPECT_EQ(raw->patternCount(), 0u);
    EXPECT_EQ(clip->pattern_id().engine_pattern_id(), id);  // the ids stay

    // Registered again (an undone deletion): the waveform it has is not read again.
    results.clear();
    emitted_on.clear();
    bridge()->AddPattern(clip);
    EXPECT_EQ(raw->patternCount(), 1u);
    // Two results again: one for the registration and one for the waveform, even though its
    // samples are already there.
    ASSERT_TRUE(WaitForRefreshes(results, 2));
    EXPECT_EQ(clip->GetFragmentCount(), 1);
    EXPECT_EQ(emitted_on, (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
}

TEST_F(AudioBridgeTest, AClipTheEngineCannotTakeIsDrawnButNotRegistered) {
    auto work = MakeWork(20);
    auto track = std::make_shared<AudioTrack>();
    work->AddTrack(track);
    Open(work);
    bridge()->AddTrack(track, false);
    struct Case {
        const char* name;
        QString path;
        bool engine_track;
    };
    const Case cases[] = {
        {"missing file", QString::fromStdString(folder.File("missing.wav")), true},
        {"track without an engine track", Wav("ok.wav", 0.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = std::make_shared<AudioPattern>(c.path, "clip", 0, 960, 0, 960);
        // Both stale values have to be reset by AddPattern; left in place they would make later
        // calls address a pattern the engine does not have.
        clip->set_is_added_to_engine(true);  // from an earlier registration
        clip->pattern_id().set_engine_pattern_id(12345);
        track->AddPattern(clip);
        // The last case leaves the track without an engine id for good, so a case that needs one
        // has to come before it.
        track->set_engine_track_id(c.engine_track ? track->engine_track_id() : -1);
        QSignalSpy results(bridge(), &AudioBridge::RefreshAudioPatternResult);

        bridge()->AddPattern(clip);
        EXPECT_FALSE(clip->is_added_to_engine());
        EXPECT_EQ(clip->pattern_id().engine_pattern_id(), -1);
        EXPECT_EQ(results.count(), 1);
        // Runs the event loop long enough for a waveform result to show up if a read had been
        // started.
        QTest::qWait(50);
        EXPECT_EQ(results.count(), 1);  // no waveform to read
        EXPECT_FALSE(clip->is_fragments_loaded());
        bridge()->ModifyPattern(clip);  // skipped: nothing in the engine
        bridge()->RemovePattern(clip);
    }
}

TEST_F(AudioBridgeTest, ReverbReachesSingingTracksAsTypeLevelAndSwitch) {
    auto work = MakeWork(10);
    auto sing = SingTrackWith(work, nullptr);
    sing->set_is_reverb_open(true);
    sing->set_reverb_type(2);
    sing->set_reverb_db(-18);
    Open(work);
    bridge()->AddTrack(sing, false);
    auto* reverb = Reverb(sing->engine_track_id());
    ASSERT_NE(reverb, nullptr);
    EXPECT_TRUE(reverb->isEnabled());
    // -18 dB is 10^(-18/20), about 0.1259.
    EXPECT_NEAR(reverb->getWetRatio(), 0.1259, 1e-4);

    sing->set_reverb_db(-6);
    sing->set_is_reverb_open(false);
    // The model already says the reverb is off, yet this call pushes only the level, so the node
    // stays enabled until ModifyReverbSwitch.
    bridge()->ModifyReverb(sing);  // level only
    EXPECT_NEAR(reverb->getWetRatio(), 0.501, 1e-3);
    EXPECT_TRUE(reverb->isEnabled());
    bridge()->ModifyReverbSwitch(sing);
    EXPECT_FALSE(reverb->isEnabled());
    // Takes the engine track id, a type and a level in dB instead of a track, so nothing is read
    // from the model; 0 dB gives a ratio of 1.
    bridge()->ModifyReverbParams(sing->engine_track_id(), 7, 0);  // the header's direct path
    EXPECT_NEAR(reverb->getWetRatio(), 1.0, 1e-4);
}

TEST_F(AudioBridgeTest, WaveformReadsOnThePoolRaceEditsOfTheClipsSafely) {
    auto work = MakeWork(60);
    auto track = std::make_shared<AudioTrack>();
    work->AddTrack(track);
    const QString file = Wav("shared.wav", 0.5);
    std::vector<std::shared_ptr<AudioPattern>> clips;
    for (int i = 0; i < 6; ++i) {
        clips.push_back(std::make_shared<AudioPattern>(file, "clip", i * 960, 480, 0, 480));
        track->AddPattern(clips.back());
    }
    Open(work);
    QSignalSpy results(bridge(), &AudioBridge::RefreshAudioPatternResult);
    bridge()->AddTrack(track, false);
    // The GUI thread keeps editing while the pool reads.
    for (int round = 0; round < 20; ++round) {
        // Starts right after AddTrack, when the reads may still be running. Over the 20 rounds
        // each clip moves by 200 ticks and is removed and added again three or four times, so a
        // read can finish for a clip that has meanwhile left the engine or come back.
        for (const auto& clip : clips) {
            clip->set_real_pos(clip->real_pos() + 10);
            bridge()->ModifyPattern(clip);
        }
        bridge()->RemovePattern(clips[round % 6]);
        bridge()->AddPattern(clips[round % 6]);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(clips.begin(), clips.end(), [](const auto& c) { return c->is_fragments_loaded(); });
        },
        20000));
    for (const auto& clip : clips) {
        EXPECT_TRUE(clip->is_added_to_engine());
    }
    // Exactly six: adding a clip again must neither leave a second copy behind nor lose the first.
    EXPECT_EQ(NodeOf<audio::RawAudioNode>(track->engine_track_id())->patternCount(), 6u);
}

// The home page decodes no piano key (nor loads FFmpeg for one): the keys go over undecoded, and
// an editing window warms them.
TEST_F(AudioBridgeTest, TheEngineStartsOnceTakesThePianoKeysUndecodedAndAnEditingWindowWarmsThem) {
    EngineTest::TearDown();  // the bridge starts an engine of its own
    auto& table = audio::PianoSampleTable::Instance();
    // The table outlives the single test, so leftovers must go. Key 96 lies one past the range the
    // engine fills and is emptied too, so that the last check can show it stays empty.
    for (int key = 24; key <= 96; ++key) {  // an earlier test may have loaded every key
        table.Store(key, {});
        table.SetPending(key, false);
    }
    ASSERT_TRUE(bridge()->InitAudioSdk());
    context = audio::AudioContext::getInstance();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(bridge()->InitAudioSdk());  // already running: the same engine
    EXPECT_EQ(audio::AudioContext::getInstance(), context);
    // The keys go over once the event loop has drawn the first frame, on the pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.IsPending(95); }, 60000));
    // Key 95 is the last one handed over, so the earlier ones are in place by now; this waits for
    // the job itself to end.
    ASSERT_TRUE(zerlin::WaitForPools(60000));
    for (int key = 24; key <= 95; ++key) {
        // Pending without samples is the undecoded state: the key was handed over, but nothing has
        // decoded it yet.
        EXPECT_TRUE(table.IsPending(key)) << key;
        EXPECT_EQ(table.Get(key).samples, nullptr) << key;
    }

    // Returns before the keys are decoded, so the test polls until each has a length.
    AudioBridge::WarmPianoSamples();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int key = 24; key <= 95; ++key) {
                if (table.Get(key).length == 0) {
                    return false;
                }
            }
            return true;
        },
        60000));
    for (int key = 24; key <= 95; ++key) {
        // Each sample holds at least 2.3 s of stereo at the engine rate.
        EXPECT_GE(table.Get(key).length, static_cast<int64_t>(2.3 * 2 * audio::sdk::getSampleRate()) - 2) << key;
    }
    EXPECT_EQ(table.Get(96).length, 0);
}

TEST_F(AudioBridgeTest, AReleaseRightAfterTheStartEndsThePianoLoadEarly) {
    EngineTest::TearDown();  // the bridge starts an engine of its own
    auto& table = audio::PianoSampleTable::Instance();
    // Only the last key is reset, because it is the one that tells whether the load ran to its
    // end.
    table.Store(95, {});  // an earlier test may have handed every key over
    table.SetPending(95, false);
    ASSERT_TRUE(bridge()->InitAudioSdk());
    bridge()->Release();  // as the quit does, before the load or while the pool is still at it
    QTest::qWait(50);     // loop turns that would have started it
    // Without this wait the check could pass merely because the pool had not reached the key yet.
    ASSERT_TRUE(zerlin::WaitForPools(60000));
    EXPECT_FALSE(table.IsPending(95)) << "the last key is not handed over after the release";
    EXPECT_EQ(table.Get(95).length, 0);
}

TEST_F(AudioBridgeTest, AudioFileDurationReadsTheFileOrGivesZero) {
    QTemporaryDir dir;
    // The space and the umlaut check that the path reaches the decoder intact. The clip is copied
    // out of the Qt resources because the duration is read from a file on disk.
    const QString path = dir.filePath(QStringLiteral("clip ä.mp3"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":piano/60.mp3"), path));
    EXPECT_NEAR(bridge()->GetAudioFileDuration(path), 2.5, 0.1);
    // A missing file gives 0.0 instead of an error, so a caller has to treat zero as "no duration
    // known".
    EXPECT_EQ(bridge()->GetAudioFileDuration(dir.filePath(QStringLiteral("missing.mp3"))), 0.0);
}

}  // namespace
}  // namespace zerlin::test
