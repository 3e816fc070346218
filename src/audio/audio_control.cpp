/*
 * Drives the transport: play, stop, seek, loop, metronome, count-in and MIDI recording, between
 * the work, the rendering provider and the audio engine. Engine reports enter through hooks that
 * mostly store atomics; a GUI-thread poll timer then turns them into signals, loop jumps and the
 * stop at the song's end. Play only asks for rendering and records the playing state, while
 * StartPlayback is what starts the engine. The rendering answer sets a flag that, with recording
 * and the host link, decides whether an unforced Seek is let through. Times are seconds here and
 * ticks in the work, converted through the work's tempo map.
 */
#include "audio/audio_control.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <utility>

#include "audio/render_progress.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/engine_hooks.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "document/model_notice.h"
#include "models/local_provider.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/song_length.h"
#include "works/bean/beat.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"
#include "works/bean/work_write_lock.h"

namespace zerlin {

namespace {

constexpr char kAudioControlCategory[] = "LOG_CAT_APP";
// Read with a default of true, so breaths are applied unless the preference turns them off.
constexpr char kAutoBreathKey[] = "preferences_auto_breath";


}  // namespace

// Only the engine's null device gets a translated label; other names come back unchanged.
// SetOutputAudioDevice hands its string straight to the engine, so it needs the device name, not
// this label.
QString AudioControl::DeviceLabel(const QString& name) {
    return name.toStdString() == audio::sdk::nullOutputDeviceName() ? tr("无声输出（没有声卡）") : name;
}

// The current document is dereferenced at once, so the works centre must already have one when
// this constructor runs.
AudioControl::AudioControl(QObject* parent) : AudioControl(*UserWorkCenter::GetInstance()->CurrentDocument(), parent) {}

AudioControl::AudioControl(Document& document, QObject* parent) : QObject(parent), document_(document) {
    count_in_timer_ = new QTimer(this);
    count_in_timer_->setInterval(kCountInIntervalMs);
    connect(count_in_timer_, &QTimer::timeout, this, [this] { emit MidiRecordStatus(kCountInTick); });
    // Both ways into recording, from running playback and from the end of the count-in, emit
    // kRecordStarted, so listening to our own signal ends the ticks in one place.
    connect(this, &AudioControl::MidiRecordStatus, this, [this](MidiRecordType status) {
        if (status == kRecordStarted) {
            count_in_timer_->stop();
        }
    });
    InstallHooks();
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
            &AudioControl::OnRenderingAnswer);
    level_hold_timer_ = new QTimer(this);
    level_hold_timer_->setSingleShot(true);
    level_hold_timer_->setInterval(kLevelHoldMs);
    // Once the hold runs out, the level hook drops what the engine reports until SetPlaying(true)
    // opens it again.
    connect(level_hold_timer_, &QTimer::timeout, this, [this] { level_display_active_.store(false); });
    engine_poll_timer_ = new QTimer(this);
    engine_poll_timer_->setInterval(kEnginePollMs);
    connect(engine_poll_timer_, &QTimer::timeout, this, &AudioControl::PollEngineReports);
    // Runs for the object's whole life, playing or not: meter levels still arrive during the hold
    // after a stop, and count-in reports arrive before recording starts.
    engine_poll_timer_->start();
    // Edits tell the model's notices; the transport's own listeners hear of the timeline from here,
    // once the engine (told on Applying) is in step.
    connect(&document, &Document::Changed, this, [this](const ModelNotice& notice) {
        // Tempo and beat edits move the clicks, so the metronome's lists are sent again before
        // StateChanged goes out; key, mark and piano cell edits need only the signal.
        switch (notice.what) {
            case ModelNotice::What::kTempoChanged:
            case ModelNotice::What::kBeatsChanged: NotifyTempoChanged(); break;
            case ModelNotice::What::kKeyChanged:
            case ModelNotice::What::kMarksChanged:
            case ModelNotice::What::kPianoCellsChanged: NotifyStateChanged(); break;
            default: break;
        }
    });
}

AudioControl::~AudioControl() {
    // Every hook captures this object: none may outlive it, the host-link ones included.
    ClearEngineHooks();
    audio::hooks::dawConnection = nullptr;
    audio::hooks::dawPlay = nullptr;
    audio::hooks::dawStop = nullptr;
    audio::hooks::dawSeek = nullptr;
    record_target_.reset();
    piano_target_callback_ = nullptr;
    track_target_callback_ = nullptr;
}

// The hooks are process-wide slots, so installing replaces whatever handlers they held before.
void AudioControl::InstallHooks() {
    // Audio thread: atomics only (a queued call would allocate and lock on every block); the
    // poll timer acts on the latest report. A report during the count-in leaves the shown
    // position where it is.
    audio::hooks::position = [this](double seconds) {
        // The raw value is kept beside the clamped one because CheckCountInEnd compares the
        // engine's own position with the held pos_.
        reported_pos_.store(seconds);
        if (!count_in_.load()) {
            pos_.store(std::max(0.0, seconds));
        }
        // Stored last, with release order, so a poll that sees the flag also sees the positions
        // written before it.
        report_pending_.store(true, std::memory_order_release);
    };
    audio::hooks::level = [this](int node_id, float left, float right) {
        if (level_display_active_.load()) {
            levels_.Publish(node_id, left, right);
        }
    };
    audio::hooks::exportProgress = [this](double fraction) { emit ExportAudioProgress(fraction); };
    audio::hooks::exportEnd = [this](bool ok) {
        if (ok) {
            emit ExportAudioEnd();
        } else {
            emit ExportAudioFailed();
        }
    };
    audio::hooks::midiNote = [this](int note, bool on) { emit MidiInput(note, on); };
    audio::hooks::midiControl = [this](int command) { emit MidiControl(command); };
    audio::hooks::deviceListChanged = [this] { emit AudioDeviceChanged(); };
    audio::hooks::outputDeviceFailed = [this](std::string requested, std::string in_use) {
        emit OutputDeviceFailed(QString::fromStdString(requested), QString::fromStdString(in_use));
    };
    audio::hooks::dawConnection = [this](bool connected) {
        ZL_LOG_DEBUG(kAudioControlCategory) << "连接状态 " << connected;
        daw_connected_.store(connected);
        // The argument tells the kind of change, not on or off: false for the link itself, true
        // for the host's play and stop. The atomics are written first, so a listener that calls
        // CanOperate gets the new state.
        emit VSTStatusChanged(false);
    };
    audio::hooks::dawPlay = [this] {
        ZL_LOG_DEBUG(kAudioControlCategory) << "调用播放接口";
        daw_playing_.store(true);
        emit VSTStatusChanged(true);
    };
    audio::hooks::dawStop = [this] {
        ZL_LOG_DEBUG(kAudioControlCategory) << "调用停止接口";
        daw_playing_.store(false);
        emit VSTStatusChanged(true);
    };
    // May come from the audio thread right after the link connected: the seek runs on the GUI thread.
    audio::hooks::dawSeek = [this](double seconds) {
        // With this object as the context, Qt discards a queued call if the object is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, seconds] {
                ZL_LOG_DEBUG(kAudioControlCategory) << "定位到 " << seconds << " 秒";
                // Forced, because CanOperate refuses while a linked host is playing, which is just
                // when the host's position has to be followed.
                Seek(seconds, true);
            },
            Qt::QueuedConnection);
    };
}

void AudioControl::Release() {
    ZL_LOG_DEBUG(kAudioControlCategory) << "release audio control";
    ClearEngineHooks();
}

// Leaves the four host-link hooks in place, so the link is still answered after Release; the
// destructor clears those itself.
void AudioControl::ClearEngineHooks() {
    audio::hooks::position = nullptr;
    audio::hooks::level = nullptr;
    audio::hooks::exportProgress = nullptr;
    audio::hooks::exportEnd = nullptr;
    audio::hooks::midiNote = nullptr;
    audio::hooks::deviceListChanged = nullptr;
    audio::hooks::outputDeviceFailed = nullptr;
    audio::hooks::midiControl = nullptr;
}

// QTimer restarts a running timer when its interval is set, so a count-in tick or level hold under
// way begins its wait afresh.
void AudioControl::SetTimerIntervals(int count_in_ms, int level_hold_ms) {
    count_in_timer_->setInterval(count_in_ms);
    level_hold_timer_->setInterval(level_hold_ms);
}

// ==== Transport

void AudioControl::Play() {
    // During a count-in or recording only the playing state changes: no seek, no breaths and no
    // rendering request.
    if (IsMidiRecording()) {
        SetPlaying(true);
        return;
    }
    // Playback that ended at the song's end (or a play head left past it) starts the song again.
    if (const auto work = document_.work()) {
        const SongRange song = WholeSongRange(*work);
        // With a song ending at 180 s, a play head at 180 or beyond goes back to 0. A loop whose
        // end still lies ahead is exempt, since FollowPosition will jump back by itself.
        if (!song.IsEmpty() && GetPos() >= song.end && !(work->is_loop() && before_loop_end_.load())) {
            Seek(0.0, true);
        }
    }
    // Cleared before the request goes out, so an answer that arrives during the emit is not
    // overwritten. Until the answer comes, unforced seeks are refused.
    rendering_answered_.store(false);
    // Must precede the request, so that the work already has its breaths when singing is asked
    // for.
    ApplyAutoBreathIfWanted();
    EmitRequest(WorkRenderingRequestEvent::kSinging);
    SetPlaying(true);
    UpdateLoopState();
}

void AudioControl::Stop() {
    // Comes before the seek because it ends any recording, during which the unforced SeekToTick
    // would be refused.
    StopPlayback();
    SeekToTick(0);
    SetPlaying(false);
    emit Stopped();
}

void AudioControl::StartPlayback() {
    if (!audio::sdk::isPlaying()) {
        audio::sdk::startBeat();
    }
}

void AudioControl::StopPlayback() {
    if (audio::sdk::isPlaying()) {
        audio::sdk::stopBeat();
    }
    // Runs even when the engine is already stopped, so the recording flags and the count-in's
    // metronome are still cleaned up.
    StopMidiRecord();
}

bool AudioControl::IsEnginePlaying() const { return audio::sdk::isPlaying(); }

// Holds the transport's state as the screens see it, separate from IsEnginePlaying. Setting the
// same state again emits nothing, so callers may repeat it.
void AudioControl::SetPlaying(bool playing) {
    if (playing == playing_.load()) {
        return;
    }
    playing_.store(playing);
    if (!playing) {
        // Meters fall back to rest over a few seconds instead of freezing at the last level.
        if (!level_hold_timer_->isActive()) {
            level_hold_timer_->start();
        }
    } else {
        level_display_active_.store(true);
        // Without this, a restart within the hold time would have its meters switched off by the
        // timeout of the earlier stop.
        level_hold_timer_->stop();
    }
    emit PlayStateChanged(playing);
}

// Clamps the target to the work: in a 120 s work, 500 becomes 120 and -3 becomes 0. Each accepted
// seek, loop jumps included, also becomes the last play position. Unforced calls do nothing while
// CanOperate is false.
void AudioControl::Seek(double seconds, bool force) {
    if (!force && !CanOperate()) {
        return;
    }
    double t = std::max(0.0, seconds);
    if (const auto work = document_.work()) {
        t = std::min(t, WorkEndSeconds(work));
        t = std::max(0.0, t);
    }
    last_play_pos_.store(t);
    SetPos(t);
    EmitRequest(WorkRenderingRequestEvent::kSeek, WorkRenderingRequestEvent::kPlayPos, t);
    audio::sdk::seek(t);
    // The jump may have crossed the loop's end in either direction, so whether the loop applies is
    // decided again from the new position.
    UpdateLoopState();
}

void AudioControl::SeekToTick(int tick) {
    const auto work = document_.work();
    Seek(work ? work->TickToSecond(tick) : 0.0, false);
}

int AudioControl::GetPosTick() const {
    const auto work = document_.work();
    return work ? work->SecondToTick(GetPos()) : 0;
}

// Changes only the stored position and tells listeners; the engine stays where it is, which is why
// Seek moves it separately.
void AudioControl::SetPos(double seconds) {
    pos_.store(std::max(0.0, seconds));
    emit PosChanged();
}

void AudioControl::SetLoopEnabled(bool enabled) {
    if (const auto work = document_.work(); work && work->is_loop() != enabled) {
        {
            // The inner scope gives up the write lock before Tell, so listeners to the notice can
            // take the work's lock themselves.
            WorkWriteLock lock(*work);
            work->set_is_loop(enabled);
        }
        // Saved with the work, without an undo step.
        document_.Tell({ModelNotice::What::kSettingsChanged});
    }
    UpdateLoopState();
    emit StateChanged();
}

// Remembers whether the play head started short of the loop's end. With the end at 20 s, a start
// at 12 loops, while a start at 20 or 25 plays on to the song's end. With looping off the flag
// goes stale, so readers test is_loop first.
void AudioControl::UpdateLoopState() {
    const auto work = document_.work();
    if (work && work->is_loop()) {
        before_loop_end_.store(work->TickToSecond(work->loop_end()) > GetPos());
    }
}

void AudioControl::SetPlayFromLastPos(bool enabled) {
    // Mirrors the preference, which every opening of a work applies again: nothing to save.
    if (const auto work = document_.work()) {
        WorkWriteLock lock(*work);
        work->set_is_last_play(enabled);
    }
    emit StateChanged();
}

// The gate for unforced seeks. A linked host blocks them only while it is playing; a connected but
// stopped host does not.
bool AudioControl::CanOperate() const {
    if (!rendering_answered_.load() || IsMidiRecording()) {
        return false;
    }
    return !(daw_connected_.load() && daw_playing_.load());
}

bool AudioControl::IsRenderedAtPos() const {
    if (daw_connected_.load() && daw_playing_.load()) {
        return true;
    }
    const auto work = document_.work();
    if (!work) {
        return true;
    }
    const double pos = GetPos();
    // A stretch whose rendering failed plays silent: the rest of the song must not wait for it.
    const RenderProgress* progress = RenderProgress::GetInstance();
    for (const auto& track : work->GetSingTracks()) {
        const auto sing_track = std::dynamic_pointer_cast<PatternTrack>(track);
        if (!sing_track) {
            continue;
        }
        for (int i = 0; i < sing_track->GetPatternCount(); ++i) {
            const auto pattern = std::dynamic_pointer_cast<SingPattern>(sing_track->GetPattern(i));
            if (!pattern) {
                continue;
            }
            // Segment times count from the pattern's start. With p at 10 s, a segment from 2 to 5
            // covers 12 to 15, both ends included, so an unready one holds back a play head at 13.
            const double p = work->TickToSecond(pattern->real_pos());
            const auto segments = pattern->segments();
            for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
                const PatternSegment& segment = it.value();
                if (!segment.is_ready && pos >= p + segment.start_seconds && pos <= p + segment.end_seconds &&
                    !progress->HasFailed(*pattern, it.key())) {
                    return false;
                }
            }
        }
    }
    return true;
}

void AudioControl::NotifyStateChanged() { emit StateChanged(); }

void AudioControl::PollEngineReports() {
    levels_.Drain([this](int node_id, float left, float right) { emit RmsChanged(node_id, left, right); });
    // Cleared before reading, so a report arriving meanwhile is acted on at the next poll.
    if (report_pending_.exchange(false, std::memory_order_acq_rel)) {
        DrainPositionReport();
    }
}

void AudioControl::DrainPositionReport() {
    const double seconds = reported_pos_.load();
    // During the count-in the shown position is held, so no PosChanged is sent and neither the
    // loop nor the song's end is checked.
    if (count_in_.load()) {
        CheckCountInEnd(seconds);
        return;
    }
    emit PosChanged();
    FollowPosition();
}

void AudioControl::FollowPosition() {
    // A recording runs on past the loop's end and the song's end; neither moves nor stops it.
    if (IsMidiRecording()) {
        return;
    }
    const auto work = document_.work();
    if (!work) {
        return;
    }
    if (work->is_loop() && before_loop_end_.load()) {
        if (GetPos() > work->TickToSecond(work->loop_end())) {
            // Unforced, so it is refused while a rendering request is unanswered; the loop flag
            // stays set and the next position report tries again.
            Seek(work->TickToSecond(work->loop_start()), false);
        }
        // While the loop applies, the song's end is not checked, even if the loop reaches beyond
        // it.
        return;
    }
    StopAtSongEnd(*work);
}

void AudioControl::StopAtSongEnd(const Work& work) {
    // A running host decides for itself when to stop, so the song's end does not interrupt it.
    if (!playing_.load() || !IsEnginePlaying() || (daw_connected_.load() && daw_playing_.load())) {
        return;
    }
    // The song's end as the export and the works list take it: past it nothing sounds.
    const SongRange song = WholeSongRange(work);
    if (song.IsEmpty() || GetPos() < song.end) {
        return;
    }
    emit SetRenderStatus(false);
    StopPlayback();
    SetPlaying(false);
    if (work.is_last_play()) {
        // Forced, so an unanswered rendering request cannot keep the play head from going back.
        Seek(GetLastPlayPos(), true);
    }
}

// ==== Rendering requests

void AudioControl::EmitRequest(int type, const QString& key, const QVariant& value) {
    WorkRenderingRequestEvent event(type);
    if (!key.isEmpty()) {
        event.SetParam(key, value);
    }
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(event);
}

void AudioControl::ApplyAutoBreathIfWanted() {
    const auto work = document_.work();
    if (!work || !ModelProvider::GetInstance()->GetSettingBool(kPreferencesGroup, kAutoBreathKey, true)) {
        return;
    }
    // The breaths change the work, so they need the write lock; it is released on return, before
    // callers emit their request.
    WorkWriteLock lock(*work);
    work->ApplyAutoBreath();
}

void AudioControl::RequestParams(bool with_breath) {
    if (with_breath) {
        ApplyAutoBreathIfWanted();
    }
    rendering_answered_.store(false);
    EmitRequest(WorkRenderingRequestEvent::kParameters);
}

// Unlike Play and RequestParams, this leaves rendering_answered_ alone, so the play head can still
// be moved while the singing is prepared.
void AudioControl::RequestBackgroundSinging() {
    ApplyAutoBreathIfWanted();
    EmitRequest(WorkRenderingRequestEvent::kSinging, WorkRenderingRequestEvent::kPlayPos, GetPos());
}

void AudioControl::InterruptRendering() {
    EmitRequest(WorkRenderingRequestEvent::kInterrupt, WorkRenderingRequestEvent::kErrorCode, 1);
}

void AudioControl::RequestExportRendering() {
    EmitRequest(WorkRenderingRequestEvent::kSinging, WorkRenderingRequestEvent::kExportAudio, true);
}

void AudioControl::OnRenderingAnswer(const WorkRenderingResponseEvent& event) {
    // A failure frees the play head just as success does; other answer types leave it held.
    if (event.type() == WorkRenderingResponseEvent::kHandled || event.type() == WorkRenderingResponseEvent::kFailed) {
        rendering_answered_.store(true);
    }
}

// Taken from the work's duration, not from WholeSongRange, whose end is what stops playback. A
// seek may therefore land past the song's end, which Play handles by starting over.
double AudioControl::WorkEndSeconds(const std::shared_ptr<Work>& work) const {
    return work->TickToSecond(work->duration());
}

// ==== Metronome and tempo

void AudioControl::UpdateMetronome() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    // The engine takes seconds, so one tempo change can shift the time of every later tempo and
    // beat. Both lists are therefore rebuilt whole each time.
    audio::TempoList tempos;
    for (int i = 0; i < work->GetTempoCount(); ++i) {
        const auto tempo = work->GetTempo(i);
        tempos.emplace_back(work->TickToSecond(tempo->pos()), tempo->bpm());
    }
    audio::sdk::SetSongTempos(std::move(tempos));
    audio::TimeSignatureList beats;
    for (int i = 0; i < work->GetBeatCount(); ++i) {
        const auto beat = work->GetBeat(i);
        beats.push_back({beat->denominator(), beat->numerator(), work->TickToSecond(work->GetBeatStartTick(beat))});
    }
    audio::sdk::SetSongBeats(std::move(beats));
}

void AudioControl::StartMetronome() {
    // Sent before the start, so the first click already follows the work's current tempos and
    // beats.
    UpdateMetronome();
    audio::sdk::startMetronome();
    metronome_on_ = true;
}

void AudioControl::StopMetronome() {
    audio::sdk::stopMetronome();
    metronome_on_ = false;
}

void AudioControl::NotifyTempoChanged() {
    UpdateMetronome();
    emit StateChanged();
}

// ==== MIDI input and recording

void AudioControl::NoteOn(int engine_track_id, int note) { audio::sdk::noteOn(engine_track_id, note); }

void AudioControl::NoteOff(int engine_track_id, int note) { audio::sdk::noteOff(engine_track_id, note); }

void AudioControl::AllNotesOff() { audio::sdk::allNotesOff(); }

void AudioControl::ToggleMidiRecord() {
    if (IsMidiRecording()) {
        StopMidiRecord();
        return;
    }
    // Playback already under way is recorded from where it is, with no count-in and with rendering
    // interrupted.
    if (playing_.load()) {
        count_in_.store(false);
        recording_.store(true);
        InterruptRendering();
        emit MidiRecordStatus(kRecordStarted);
    } else {
        count_in_.store(true);
        recording_.store(false);
        emit MidiRecordStatus(kCountInStarted);
        count_in_timer_->start();
        // Two bars of count-in before the stored position, which stays where it is.
        if (const auto work = document_.work()) {
            const int t = GetPosTick();
            const int bar = work->GetBarTicks(work->GetBeatByTick(t));
            // Only the engine moves. With the play head at 10 s and bars of 2 s, it starts at 6 s
            // while pos_ stays at 10. The bars are measured forward from the position, so it is
            // the tempo there that sets the length.
            audio::sdk::seek(GetPos() - (work->TickToSecond(t + 2 * bar) - work->TickToSecond(t)));
        }
        if (!metronome_on_) {
            // Marks the metronome as switched on by the count-in, so one the user had already
            // started is left running afterwards.
            metronome_by_count_in_ = true;
            StartMetronome();
        }
    }
    audio::sdk::setAISingerPianoMode(1);
    // Does nothing when the engine already plays, so both branches can share it.
    StartPlayback();
}

void AudioControl::CheckCountInEnd(double engine_seconds) {
    // The engine runs up to the held position: held at 10 s, reports from 6 s onward are ignored
    // until one reaches 10.
    if (engine_seconds < GetPos()) {
        return;
    }
    if (metronome_by_count_in_) {
        metronome_by_count_in_ = false;
        StopMetronome();
    }
    // From here the position hook writes pos_ again, so the shown position moves on with the
    // engine.
    count_in_.store(false);
    recording_.store(true);
    emit MidiRecordStatus(kRecordStarted);
}

void AudioControl::StopMidiRecord() {
    if (!IsMidiRecording()) {
        return;
    }
    // Stopped directly, because the constructor's listener reacts only to kRecordStarted and a
    // recording may be cancelled during its count-in.
    count_in_timer_->stop();
    if (metronome_by_count_in_) {
        metronome_by_count_in_ = false;
        StopMetronome();
    }
    audio::sdk::setAISingerPianoMode(0);
    count_in_.store(false);
    recording_.store(false);
    // The target lasts for one recording; it is already gone when listeners hear kRecordStopped.
    record_target_.reset();
    emit MidiRecordStatus(kRecordStopped);
    // Silences notes still held when recording ends, whose note-off may not have come yet.
    AllNotesOff();
}

void AudioControl::SetMidiRecordMode(bool on) {
    midi_record_mode_ = on;
    emit MidiRecordStatus(kRecordModeChanged);
}

void AudioControl::SetPianoRecordTargetCallback(std::function<bool()> callback) {
    piano_target_callback_ = std::move(callback);
}

void AudioControl::SetTrackRecordTargetCallback(std::function<bool()> callback) {
    track_target_callback_ = std::move(callback);
}

// Asks the track callback first, then the piano one, and the first to return true settles it.
// Failing both, a work with exactly one singing track uses that track; with none or several, the
// result is false.
bool AudioControl::SelectRecordTarget() {
    if (track_target_callback_ && track_target_callback_()) {
        return true;
    }
    if (piano_target_callback_ && piano_target_callback_()) {
        return true;
    }
    const auto work = document_.work();
    if (!work) {
        return false;
    }
    const auto tracks = work->GetSingTracks();
    if (tracks.size() == 1) {
        record_target_ = std::dynamic_pointer_cast<SingTrack>(tracks.first());
        return record_target_ != nullptr;
    }
    return false;
}

void AudioControl::SetRecordTarget(std::shared_ptr<SingTrack> track) { record_target_ = std::move(track); }

// ==== Devices and export

void AudioControl::SetOutputAudioDevice(const QString& name) {
    // The engine takes device calls on its own (GUI) thread only; queued, the caller still
    // returns before the device has been reopened.
    QMetaObject::invokeMethod(
        this, [device = name.toStdString()] { audio::sdk::setOutputAudioDevice(device); }, Qt::QueuedConnection);
}

// The engine reports progress and the end through hooks, which arrive as ExportAudioProgress,
// ExportAudioEnd or ExportAudioFailed. After Release those hooks are gone and the signals no
// longer come.
bool AudioControl::ExportTracks(std::vector<int> track_ids, std::vector<std::string> paths,
                                std::map<std::string, std::string> metadata, int channels, int sample_rate, int bits,
                                double start_seconds, double duration_seconds) {
    return audio::sdk::exportTracks(std::move(track_ids), std::move(paths), std::move(metadata), channels,
                                    sample_rate, bits, start_seconds, duration_seconds);
}

// Takes the request by value, so its lists can be moved on to the engine without copying them
// again.
bool AudioControl::ExportTracks(ExportRequest request) {
    return ExportTracks(std::move(request.engine_ids), std::move(request.paths), std::move(request.metadata),
                        request.channels, request.sample_rate, request.bits, request.start_seconds,
                        request.duration_seconds);
}

}  // namespace zerlin
