/*
 * Keeps the audio engine in step with the open work by turning document notices into engine calls
 * on tracks, clips, levels and curves. InitAudioSdk brings the engine up. Opening a work then
 * takes two steps: PrepareWork asks the renderer to release, and StartInitWorks rebuilds the
 * engine's tracks once it has answered. The engine's track and pattern ids are stored in the
 * work's own objects, where later edits find their target, with -1 marking a pattern the engine
 * lacks. Piano samples and waveforms are read on the worker pool.
 */
#include "audio/audio_bridge.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>
#include <iterator>
#include <list>
#include <utility>
#include <vector>

#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/engine_hooks.h"
#include "audio/sdk/qt_message_pump.h"
#include "center/user_work_center.h"
#include "common/first_frame_waiter.h"
#include "common/log_line.h"
#include "document/model_notice.h"
#include "models/local_provider.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "util/worker_pool.h"
#include "works/bean/ai_singer.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr char kAudioBridgeCategory[] = "LOG_CAT_APP";
constexpr int kFirstPianoKey = 24;
constexpr int kLastPianoKey = 95;
constexpr int kVolumeCurve = 2;
// Past this the piano load starts even while a window waits for the display.
constexpr std::chrono::milliseconds kPianoLoadLongestWait{1000};


}  // namespace

// Dereferences the current document, so UserWorkCenter must already have one when the bridge is
// built this way.
AudioBridge::AudioBridge(QObject* parent) : AudioBridge(*UserWorkCenter::GetInstance()->CurrentDocument(), parent) {}

AudioBridge::AudioBridge(Document& document, QObject* parent) : QObject(parent), document_(document) {
    qRegisterMetaType<std::shared_ptr<Pattern>>("std::shared_ptr<Pattern>");
    connect(&document, &Document::Applying, this, &AudioBridge::OnModelNotice);
    // A device at another rate changes every fragment's content id: sing everything again, now
    // rather than at the next Play, since the engine's fragments play at the old rate's speed.
    audio::hooks::sampleRateReset = [this] {
        const auto work = document_.work();
        if (!work) {
            return;
        }
        document_.Tell({ModelNotice::What::kSampleRateChanged});
        // Queued: the hook fires before the engine takes the new rate, which the request reads.
        QMetaObject::invokeMethod(
            this,
            [] {
                emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(
                    WorkRenderingRequestEvent(WorkRenderingRequestEvent::kSinging));
            },
            Qt::QueuedConnection);
    };
}

// The hook is global and captures this, so it must not outlive the bridge.
AudioBridge::~AudioBridge() { audio::hooks::sampleRateReset = nullptr; }

// Amplitude ratio, not power: 0 dB gives 1.0, -20 dB gives 0.1 and +6 dB about 2.0.
float AudioBridge::DbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// ==== Engine lifetime

bool AudioBridge::InitAudioSdk() {
    if (audio::sdk::exists()) {
        return true;
    }
    if (!audio::sdk::create()) {
        return false;
    }
    // An engine that was created but cannot start is destroyed again; otherwise exists() would
    // make the next call report success.
    if (!audio::sdk::start()) {
        audio::sdk::destroy();
        return false;
    }
    if (ModelProvider::GetInstance()->GetSettingBool(kPreferencesGroup, "preferences peak limiter", false)) {
        audio::sdk::setPeakLimiterEnabled(true);
    }
    // JUCE's messages (device changes, released graph parts) need a pump inside Qt's loop.
    if (pump_ == nullptr) {
        pump_ = new audio::QtMessagePump(this);
    }
    // Undoes an earlier Release, which would otherwise make the new load stop at its first key.
    piano_load_stopped_.store(false);
    {
        // A newly created engine holds no piano samples, so the flag left from an earlier engine
        // has to be cleared. Taking the lock makes this wait for a load that is still running.
        std::lock_guard<std::mutex> lock(PianoSourcesMutex());
        piano_sources_given_ = false;
    }
    // Only the encoded samples go over now: nothing is decoded, and FFmpeg not loaded, until an
    // editing window warms the piano or a key is played. The home page's first frame goes first.
    delete piano_load_waiter_.data();
    piano_load_waiter_ = new FirstFrameWaiter(
        [] { zerlin::WorkerPool()->start([] { LoadPianoSamples(); }); }, kPianoLoadLongestWait, this);
    return true;
}

std::mutex& AudioBridge::PianoSourcesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Runs on pool threads and may be queued twice, by the start and by WarmPianoSamples. The mutex is
// held for the whole loop, so the second caller waits and then finds the work done. Stopping early
// leaves the flag false, and a later load begins again at the first key.
void AudioBridge::LoadPianoSamples() {
    std::lock_guard<std::mutex> lock(PianoSourcesMutex());
    if (piano_sources_given_) {
        return;
    }
    for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key) {
        // A quit right after start does not wait for the rest.
        if (piano_load_stopped_.load()) {
            ZL_LOG_DEBUG(kAudioBridgeCategory) << "piano sample load stopped before key " << key;
            return;
        }
        QFile file(QStringLiteral(":piano/%1.mp3").arg(key));
        if (!file.open(QIODevice::ReadOnly)) {
            ZL_LOG_WARNING(kAudioBridgeCategory) << "piano sample missing: " << file.fileName();
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        audio::sdk::setPianoPitchSource(std::vector<char>(bytes.cbegin(), bytes.cend()), key);
    }
    piano_sources_given_ = true;
}

void AudioBridge::WarmPianoSamples() {
    // Decoding all keys takes a moment: the pool hands the samples over if the start has not yet,
    // and the engine decodes them on its own worker.
    zerlin::WorkerPool()->start([] {
        LoadPianoSamples();
        if (!piano_load_stopped_.load()) {
            audio::sdk::warmPianoPitches();
        }
    });
}

void AudioBridge::ReleaseAudioSdk() {
    if (audio::sdk::exists()) {
        audio::sdk::stop();
        audio::sdk::destroy();
    }
}

// Leaves the engine itself alone, which ReleaseAudioSdk takes down. Setting the flag does not wait
// for a running load, which ends before its next key; deleting the waiter is for a load that has
// not been queued yet.
void AudioBridge::Release() {
    ZL_LOG_DEBUG(kAudioBridgeCategory) << "release audio bridge";
    piano_load_stopped_.store(true);
    delete piano_load_waiter_.data();
    audio::hooks::sampleRateReset = nullptr;
}

// ==== Opening a work

void AudioBridge::PrepareWork() {
    const auto work = document_.work();
    if (!work) {
        ZL_LOG_WARNING(kAudioBridgeCategory) << "prepare work: no current work";
        return;
    }
    {
        const DocumentLock lock = document_.Lock();
        // The defaults all sit at tick 0, so the work has a tempo of 120, a 4/4 beat and a tone
        // entry from its start.
        if (work->GetTempoCount() == 0) {
            work->AddTempo(0, 120);
        }
        if (work->GetBeatCount() == 0) {
            work->AddBeat(0, 4, 4);
        }
        if (work->GetToneCount() == 0) {
            work->AddTone(0, QStringLiteral("-"));
        }
        // Reversed loop ends are swapped: a start of 1920 and an end of 480 become 480 to 1920.
        // Equal ends are left alone.
        if (work->loop_end() < work->loop_start()) {
            const int start = work->loop_start();
            work->set_loop_start(work->loop_end());
            work->set_loop_end(start);
        }
    }
    // Connected before the request goes out, so no answer can slip past.
    auto* bus = ModelProvider::GetInstance();
    // UniqueConnection keeps two PrepareWork calls in a row from connecting the slot twice, which
    // would rebuild the engine twice for one answer.
    connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, this, &AudioBridge::StartInitWorks,
            Qt::UniqueConnection);
    emit bus->SnReqRenderingByWorkRendering(WorkRenderingRequestEvent(WorkRenderingRequestEvent::kRelease));
}

void AudioBridge::StartInitWorks(WorkRenderingResponseEvent event) {
    if (event.type() != WorkRenderingResponseEvent::kReleased) {
        return;
    }
    // One answer per opening: without this, a later release would rebuild the tracks and seek back
    // to the start.
    disconnect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
               &AudioBridge::StartInitWorks);
    ZL_LOG_DEBUG(kAudioBridgeCategory) << "bridge start init works";
    document_.Tell({ModelNotice::What::kWorkLoaded});
    audio::sdk::removeAllTracks();
    const auto work = document_.work();
    if (!work) {
        return;
    }
    {
        // Held while AddTrack and AddPattern take the same lock again, so DocumentLock has to
        // allow nesting on one thread.
        const DocumentLock lock = document_.Lock();
        work->set_is_last_play(
            ModelProvider::GetInstance()->GetSettingBool(kPreferencesGroup, "preferences_last_play", false));
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            // Solo and mute depend on all tracks together, so they are left out here and applied
            // once after the loop.
            AddTrack(work->GetTrack(i), false);
        }
        work->UpdateAllTonics();
    }
    ModifyMasterVolume();
    ModifySoloOrMute();
    AudioControl::GetInstance()->SeekToTick(0);
    // With this as the context object, the delayed call is dropped if the bridge is destroyed
    // within the 100 ms.
    QTimer::singleShot(100, this, [] { AudioControl::GetInstance()->RequestParams(true); });
    ZL_LOG_DEBUG(kAudioBridgeCategory) << "bridge finish init works";
}

// ==== Edits

void AudioBridge::OnModelNotice(const ModelNotice& notice) {
    using What = ModelNotice::What;
    // A kTrackChanged or kPatternChanged notice reaches the engine only if its sound mask has a
    // matching bit; several bits may be set at once.
    switch (notice.what) {
        case What::kTrackAdded: AddTrack(notice.track, true); break;
        case What::kTrackRemoved: RemoveTrack(notice.track); break;
        case What::kTrackChanged:
            if ((notice.sound & ModelNotice::kVolumeAndPan) != 0) {
                ModifyVolumeAndPan(notice.track);
            }
            // The switch before the preset and level, as the reverb command always pushed them.
            if ((notice.sound & ModelNotice::kReverbSwitch) != 0) {
                ModifyReverbSwitch(notice.track);
            }
            if ((notice.sound & ModelNotice::kReverb) != 0) {
                ModifyReverb(notice.track);
            }
            break;
        case What::kTrackSoloChanged: ModifySoloOrMute(); break;
        case What::kMasterVolumeChanged: ModifyMasterVolume(); break;
        case What::kPatternAdded: AddPattern(notice.pattern); break;
        case What::kPatternRemoved: RemovePattern(notice.pattern); break;
        case What::kPatternMoved:
        case What::kPatternSpanChanged: ModifyPattern(notice.pattern); break;
        case What::kPatternChanged:
            if ((notice.sound & ModelNotice::kPatternSound) != 0) {
                ModifyPattern(notice.pattern);
            }
            break;
        case What::kTempoChanged: ModifyTempo(); break;
        case What::kCurvesChanged:
            if (const auto sing = std::dynamic_pointer_cast<SingPattern>(notice.pattern)) {
                SendVolumeCurve(*sing);
            }
            break;
        default: break;
    }
}

// ==== Tracks

void AudioBridge::AddTrack(const std::shared_ptr<Track>& track, bool apply_solo_mute) {
    if (!track) {
        return;
    }
    // The engine ids written here key what the rendering threads deliver.
    const DocumentLock lock = document_.Lock();
    // The engine's kind number is 0 for a singing track and 1 for an audio track; other types get
    // no engine track.
    if (track->type() == Track::kTypeSing) {
        track->set_engine_track_id(audio::sdk::addTrack(0));
    } else if (track->type() == Track::kTypeAudio) {
        track->set_engine_track_id(audio::sdk::addTrack(1));
    } else {
        return;
    }
    // Needs the id stored just above. The patterns come afterwards, because AddPattern reads that
    // id from the owning track, which must already be in the work to be found.
    ModifyTrack(track);
    if (const auto patterns = std::dynamic_pointer_cast<PatternTrack>(track)) {
        for (int i = 0; i < patterns->GetPatternCount(); ++i) {
            AddPattern(patterns->GetPattern(i));
        }
    }
    // A track added in solo mutes the others, and one added beside a solo track must itself be
    // muted.
    if (apply_solo_mute) {
        ModifySoloOrMute();
    }
}

void AudioBridge::RemoveTrack(const std::shared_ptr<Track>& track) {
    if (!track) {
        return;
    }
    audio::sdk::removeTrack(track->engine_track_id());
    // If the removed track was the last one in solo, the others have to be heard again. This
    // counts on the track having left the work already.
    ModifySoloOrMute();
}

void AudioBridge::ModifyTrack(const std::shared_ptr<Track>& track) {
    ModifyVolumeAndPan(track);
    ModifyReverb(track);
    ModifyReverbSwitch(track);
}

void AudioBridge::ModifyVolumeAndPan(const std::shared_ptr<Track>& track) {
    if (!track) {
        return;
    }
    const int id = track->engine_track_id();
    // A singing track has two gains: its own volume and the singer's level from the metadata. When
    // the singer is not found, the second is not sent and keeps its earlier value in the engine.
    if (const auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
        audio::sdk::setAISingerTrackVolume(id, DbToGain(sing->volume()));
        const auto singer = SingerList::GetInstance()->FindSinger(sing->singer_id());
        if (singer && singer->metadata()) {
            audio::sdk::setAISingerSourceVolume(id, DbToGain(singer->metadata()->volume()));
        }
        audio::sdk::setAISingerPanorama(id, sing->pan());
    } else if (track->type() == Track::kTypeAudio) {
        audio::sdk::setRawAudioUserVolume(id, DbToGain(track->volume()));
        audio::sdk::setRawAudioPanorama(id, track->pan());
    }
}

void AudioBridge::ModifyReverb(const std::shared_ptr<Track>& track) {
    if (const auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
        ModifyReverbParams(sing->engine_track_id(), sing->reverb_type(), sing->reverb_db());
    }
}

void AudioBridge::ModifyReverbSwitch(const std::shared_ptr<Track>& track) {
    if (const auto sing = std::dynamic_pointer_cast<SingTrack>(track)) {
        audio::sdk::SetPresetReverbSwitch(sing->engine_track_id(), sing->is_reverb_open());
    }
}

void AudioBridge::ModifyReverbParams(int engine_track_id, int reverb_type, float level_db) {
    audio::sdk::setPresetReverb(engine_track_id, reverb_type, level_db);
}

void AudioBridge::ModifySoloOrMute() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    // Two passes, since whether a track is heard depends on the solo state of all of them. With A
    // in solo, B plain and C both in solo and muted, only A sounds: B loses to the solo, C to its
    // own mute.
    bool any_solo = false;
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        any_solo = any_solo || work->GetTrack(i)->solo();
    }
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        const auto track = work->GetTrack(i);
        const bool muted = (any_solo && !track->solo()) || track->mute();
        audio::sdk::setTrackMute(track->engine_track_id(), muted);
    }
    ZL_LOG_DEBUG(kAudioBridgeCategory) << "bridge apply solo or mute";
}

void AudioBridge::ModifyMasterVolume() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    audio::sdk::setMasterVolume(DbToGain(work->master().volume()));
    ZL_LOG_DEBUG(kAudioBridgeCategory) << "bridge set master volume: " << work->master().volume();
}

// ==== Patterns

AudioBridge::ClipSeconds AudioBridge::ToSeconds(const Work& work, const Pattern& pattern) {
    // play_pos counts from real_pos, not from the start of the work. With real_pos 960, real_dur
    // 1920, play_pos 480 and play_dur 960, the whole pattern spans ticks 960 to 2880 and its
    // audible part 1440 to 2400. Absolute ticks are converted, not lengths, because the seconds a
    // length takes depend on the tempo where it lies.
    const int real_pos = pattern.real_pos();
    return {work.TickToSecond(real_pos), work.TickToSecond(real_pos + pattern.real_dur()),
            work.TickToSecond(real_pos + pattern.play_pos()),
            work.TickToSecond(real_pos + pattern.play_pos() + pattern.play_dur())};
}

void AudioBridge::AddPattern(const std::shared_ptr<Pattern>& pattern) {
    const auto work = document_.work();
    if (!work || !pattern) {
        return;
    }
    const auto owner = work->FindTrack(pattern->owner());
    if (!owner) {
        return;
    }
    const DocumentLock lock = document_.Lock();
    const ClipSeconds s = ToSeconds(*work, *pattern);
    const int track_id = owner->engine_track_id();
    if (const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
        const int64_t id = audio::sdk::addAISingerPattern(track_id, s.real_start, s.real_end, s.play_start, s.play_end);
        // Stored even when the engine refused with -1, so that later range, curve and remove calls
        // skip the pattern instead of using an old id.
        sing->pattern_id().set_engine_track_id(track_id);
        sing->pattern_id().set_engine_pattern_id(id);
        if (id == -1) {
            return;
        }
        work->CheckPatternNotes(sing);
        SendVolumeCurve(*sing);
        ModifyPattern(pattern);
    } else if (const auto clip = std::dynamic_pointer_cast<AudioPattern>(pattern)) {
        // The seconds are stored before registration, and so also for a clip whose file is
        // missing; ModifyTempo works from them.
        StoreClipSeconds(*clip, s);
        AddClip(clip, track_id, s);
    }
}

// The order matters: the ids are written first because ModifyPattern needs them, and listeners are
// told of a refused clip before the early return.
void AudioBridge::AddClip(const std::shared_ptr<AudioPattern>& clip, int track_id, const ClipSeconds& s) {
    const QString path = clip->audio_file_path();
    int64_t id = -1;
    if (QFileInfo::exists(path)) {
        id = audio::sdk::addRawAudioPattern(track_id, s.real_start, s.real_end, s.play_start, s.play_end,
                                            QFile::encodeName(path).toStdString());
    }
    // No stale ids from an earlier registration: later calls must skip a clip the engine lacks.
    clip->pattern_id().set_engine_track_id(track_id);
    clip->pattern_id().set_engine_pattern_id(id);
    // A clip the engine refused is drawn like a missing file, never as playing.
    clip->set_is_added_to_engine(id != -1);
    emit RefreshAudioPatternResult(clip);
    if (id == -1) {
        return;
    }
    ModifyPattern(clip);
    RefreshWaveform(clip, track_id, id);
}

// Announces the clip's waveform after this call has returned, either way: from the fragments it
// already has, or once a pool thread has fetched them from the engine.
void AudioBridge::RefreshWaveform(const std::shared_ptr<AudioPattern>& clip, int track_id, int64_t id) {
    if (clip->is_fragments_loaded()) {
        // Queued like the read below, so receivers see the same order either way.
        QMetaObject::invokeMethod(
            this, [this, clip] { emit RefreshAudioPatternResult(clip); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QFutureWatcher<Waveform>(this);
    // Connected before setFuture, so a read that ends quickly is still reported. The captured
    // pointer keeps the clip alive until then, and the result is applied on the bridge's thread.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, clip] {
        Waveform read = watcher->result();
        watcher->deleteLater();
        // Empty when the clip left the engine meanwhile: the next registration reads it again.
        if (!read.channels.empty()) {
            const DocumentLock lock = document_.Lock();
            std::list<std::vector<float>> pieces(std::make_move_iterator(read.channels.begin()),
                                                 std::make_move_iterator(read.channels.end()));
            clip->SetFragments(pieces);
            clip->set_sample_rate(read.sample_rate);
            clip->set_is_fragments_loaded(true);
        }
        emit RefreshAudioPatternResult(clip);
    });
    // The task captures only the two ids, so it touches neither the bridge nor the document from
    // the pool thread.
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(), [track_id, id] {
        ZL_LOG_DEBUG(kAudioBridgeCategory) << "音频的真是长度 " << audio::sdk::getRawAudioPatternRealDuration(track_id, id);
        Waveform read;
        double duration = 0;
        read.channels = audio::sdk::getRawAudioPatternWaveform(track_id, id, duration, read.sample_rate);
        return read;
    }));
}

// Mirror of ToSeconds, turning absolute times into lengths and an offset: a clip from 2 s to 6 s,
// audible from 3 s to 5 s, is stored as position 2, duration 4, play position 1 and play duration
// 2.
void AudioBridge::StoreClipSeconds(AudioPattern& clip, const ClipSeconds& s) {
    clip.set_real_pos_seconds(s.real_start);
    clip.set_real_dur_seconds(s.real_end - s.real_start);
    clip.set_play_pos_seconds(s.play_start - s.real_start);
    clip.set_play_dur_seconds(s.play_end - s.play_start);
}

void AudioBridge::RemovePattern(const std::shared_ptr<Pattern>& pattern) {
    if (!pattern) {
        return;
    }
    // The stored ids are used and not the owner, so this also works after the pattern has left its
    // track. If either is -1, the engine does not hold the pattern.
    const int track_id = pattern->pattern_id().engine_track_id();
    const int64_t id = pattern->pattern_id().engine_pattern_id();
    if (track_id == -1 || id == -1) {
        return;
    }
    if (pattern->type() == Pattern::kTypeSing) {
        audio::sdk::removeAISingerPattern(track_id, id);
    } else if (pattern->type() == Pattern::kTypeAudio) {
        audio::sdk::removeRawAudioPattern(track_id, id);
    }
}

void AudioBridge::ModifyPattern(const std::shared_ptr<Pattern>& pattern) {
    const auto work = document_.work();
    if (!work || !pattern) {
        return;
    }
    const ClipSeconds s = ToSeconds(*work, *pattern);
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "modify: " << pattern->type() << " real pos: " << pattern->real_pos()
                                   << " play pos: " << pattern->play_pos() << " real dur: " << pattern->real_dur()
                                   << " play dur: " << pattern->play_dur();
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "modify : " << pattern->type() << " real start: " << s.real_start
                                   << "play start: " << s.play_start << " rel end: " << s.real_end
                                   << " play end: " << s.play_end << " real dur: " << s.real_end - s.real_start
                                   << " play dur: " << s.play_end - s.play_start;
    const DocumentLock lock = document_.Lock();
    const int track_id = pattern->pattern_id().engine_track_id();
    const int64_t id = pattern->pattern_id().engine_pattern_id();
    const bool registered = track_id != -1 && id != -1;
    if (pattern->type() == Pattern::kTypeSing && registered) {
        audio::sdk::setAISingerPatternRange(track_id, id, s.real_start, s.real_end, s.play_start, s.play_end);
        audio::sdk::MuteAISingerPattern(track_id, id, pattern->is_mute());
    } else if (const auto clip = std::dynamic_pointer_cast<AudioPattern>(pattern)) {
        // An unregistered clip still gets its seconds updated, since a later tempo change computes
        // its ticks from them.
        StoreClipSeconds(*clip, s);
        if (registered) {
            // Range, mute and pitch are sent together whichever of them changed, so callers need
            // not tell them apart.
            audio::sdk::setRawAudioPatternRange(track_id, id, s.real_start, s.real_end, s.play_start, s.play_end,
                                                true);
            audio::sdk::MuteRawAudioPattern(track_id, id, clip->is_mute());
            audio::sdk::SetRawAudioPatternPitch(track_id, id, clip->rising_falling_tone());
        }
    }
}

void AudioBridge::SendVolumeCurve(const SingPattern& pattern) {
    const auto work = document_.work();
    const int track_id = pattern.pattern_id().engine_track_id();
    const int64_t id = pattern.pattern_id().engine_pattern_id();
    if (!work || track_id == -1 || id == -1) {
        return;
    }
    // The whole curve at once, unity where the pattern's curve has no value: an edit plays as the
    // saved work will once it is opened again, however the edits cut the curve.
    const int p = pattern.real_pos();
    const double seconds = work->TickToSecond(p + pattern.real_dur()) - work->TickToSecond(p);
    // One point every 10 ms plus a closing one: 2.5 s gives 250 + 1 = 251 points, and a length of
    // zero still gives one.
    std::vector<float> points(static_cast<size_t>(std::max(0.0, std::ceil(seconds * 100.0))) + 1, 1.0f);
    const auto runs = pattern.GetVolumeCurveRuns(work, kVolumeCurve);
    for (size_t i = 0; i < runs->curves.size() && i < runs->offsets.size(); ++i) {
        const auto from = static_cast<size_t>(std::max(0, runs->offsets[i]));
        // A run is laid at its offset and cut at the pattern's end: 20 values at offset 240 in a
        // curve of 251 points fill 240 to 250, and the last 9 are dropped.
        for (size_t k = 0; k < runs->curves[i].size() && from + k < points.size(); ++k) {
            points[from + k] = runs->curves[i][k];
        }
    }
    audio::sdk::SetVolumeCurve(track_id, id, 0, std::move(points));
}

void AudioBridge::ModifyTempo() {
    // Singing patterns keep their ticks and get new seconds; audio clips keep their seconds and
    // get new ticks. When a constant tempo goes from 120 to 60, an audio clip starting at 2 s
    // moves from beat 4 to beat 2, counted from 0.
    const auto work = document_.work();
    if (!work) {
        return;
    }
    const DocumentLock lock = document_.Lock();
    for (int t = 0; t < work->GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(t));
        if (!track) {
            continue;
        }
        for (int i = 0; i < track->GetPatternCount(); ++i) {
            const auto pattern = track->GetPattern(i);
            if (const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
                ModifyPattern(pattern);
                // Its 10 ms points lie on other ticks now.
                SendVolumeCurve(*sing);
            } else if (const auto clip = std::dynamic_pointer_cast<AudioPattern>(pattern)) {
                // The audio keeps its place in seconds; its ticks follow the new tempo.
                const double start = clip->real_pos_seconds();
                const double play_start = start + clip->play_pos_seconds();
                const int real_pos = work->SecondToTick(start);
                const int real_dur = work->SecondToTick(start + clip->real_dur_seconds()) - real_pos;
                const int play_pos = work->SecondToTick(play_start) - real_pos;
                // Lengths are differences of absolute ticks. If the clip starts at tick 1000 and
                // its audible part runs from 1200 to 1900, play_pos is 200 and play_dur is 1900 -
                // 1000 - 200 = 700.
                const int play_dur =
                    work->SecondToTick(play_start + clip->play_dur_seconds()) - real_pos - play_pos;
                clip->set_real_pos(real_pos);
                clip->set_real_dur(real_dur);
                clip->set_play_pos(play_pos);
                clip->set_play_dur(play_dur);
                // A faster tempo puts the same second at a later tick, so the clip's end can move
                // out; its new end tick is reported.
                emit SnModifyPatternToExpand(real_pos + real_dur);
            }
        }
    }
}

// ==== Piano and files

void AudioBridge::PlayPianoKey(int key) { audio::sdk::playPianoKey(key); }

double AudioBridge::GetAudioFileDuration(const QString& path, QString* problem) {
    audio::sdk::AudioFileProblem found = audio::sdk::AudioFileProblem::none;
    const double seconds = audio::sdk::getAudioFileDuration(QFile::encodeName(path).toStdString(), nullptr, &found);
    if (problem != nullptr) {
        // Each outcome writes the text, so a message left from an earlier call is cleared where
        // there is none to give.
        switch (found) {
            case audio::sdk::AudioFileProblem::none: problem->clear(); break;
            case audio::sdk::AudioFileProblem::missing: *problem = tr("文件不存在"); break;
            case audio::sdk::AudioFileProblem::notRegular: *problem = tr("不是普通文件（管道、设备或文件夹）"); break;
            case audio::sdk::AudioFileProblem::unreadable: problem->clear(); break;  // the callers' own words say it
        }
    }
    return seconds;
}

int AudioBridge::GetMasterNodeId() { return audio::sdk::getMasterNodeId(); }

}  // namespace zerlin
