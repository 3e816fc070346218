#pragma once
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/export_request.h"
#include "audio/level_board.h"
#include "document/document.h"
#include "util/singleton.h"

class QTimer;

namespace zerlin {

class SingTrack;
class Work;
class WorkRenderingResponseEvent;

/// The client's transport: play state, play position, loop, metronome, MIDI count-in and
/// recording, host-link state and whether edits are allowed now. It sends the rendering requests
/// that belong to playback and export, and turns the engine's hooks into Qt signals.
///
/// Process-wide, on the GUI thread. The engine fires its hooks on its own threads (audio device,
/// export writer, MIDI input). The device thread's position and level reports only store into
/// atomics, which a GUI-thread timer reads; the other engine threads post to the GUI thread. So
/// every engine call, bus request and model read happens there.
class AudioControl final : public QObject {
    Q_OBJECT
public:
    enum MidiRecordType {
        kRecordModeChanged = 0,
        kCountInStarted = 1,
        kCountInTick = 2,
        kRecordStarted = 3,
        kRecordStopped = 4,
    };
    Q_ENUM(MidiRecordType)

    static constexpr int kCountInIntervalMs = 350;
    static constexpr int kLevelHoldMs = 4000;
    /// How often the GUI thread picks up the position and levels the device thread stored.
    static constexpr int kEnginePollMs = 30;

    /// The process-wide transport, on the works centre's document.
    explicit AudioControl(QObject* parent = nullptr);
    /// Plays and edits the settings of `document`'s work.
    explicit AudioControl(Document& document, QObject* parent = nullptr);
    ~AudioControl() override;

    static AudioControl* GetInstance() { return Singleton<AudioControl>::GetInstance(); }
    /// An output device's name as the user reads it: the engine's silent output gets a Chinese name.
    static QString DeviceLabel(const QString& name);

    // ==== Transport
    void Play();
    void Stop();
    /// Starts the engine transport unless it runs.
    void StartPlayback();
    /// Stops the engine transport if it runs, and any MIDI recording.
    void StopPlayback();
    bool IsEnginePlaying() const;
    bool IsPlaying() const { return playing_.load(); }
    void SetPlaying(bool playing);
    /// Ignored unless CanOperate() or `force`; clamps to 0 .. the work's end.
    void Seek(double seconds, bool force);
    void SeekToTick(int tick);
    double GetPos() const { return pos_.load(); }
    int GetPosTick() const;
    double GetLastPlayPos() const { return last_play_pos_.load(); }
    void SetLoopEnabled(bool enabled);
    void UpdateLoopState();
    void SetPlayFromLastPos(bool enabled);
    bool CanOperate() const;
    /// Whether every playback segment under the play head is ready or failed to render (or the
    /// host link plays): playback waits only for singing still on its way.
    bool IsRenderedAtPos() const;
    void NotifyStateChanged();

    // ==== Rendering requests
    void RequestParams(bool with_breath);
    /// A singing request sorted around the play position that leaves edits allowed: the
    /// background rendering's.
    void RequestBackgroundSinging();
    void InterruptRendering();
    void RequestExportRendering();

    // ==== Metronome and tempo
    void UpdateMetronome();
    void StartMetronome();
    void StopMetronome();
    bool IsMetronomeOn() const { return metronome_on_; }
    void NotifyTempoChanged();

    // ==== MIDI input and recording
    void NoteOn(int engine_track_id, int note);
    void NoteOff(int engine_track_id, int note);
    void AllNotesOff();
    void ToggleMidiRecord();
    void StopMidiRecord();
    bool IsMidiCountIn() const { return count_in_.load(); }
    bool IsMidiRecordRunning() const { return recording_.load(); }
    bool IsMidiRecording() const { return count_in_.load() || recording_.load(); }
    bool IsMidiRecordOff() const { return !IsMidiRecording() && !midi_record_mode_; }
    void SetMidiRecordMode(bool on);
    void SetPianoRecordTargetCallback(std::function<bool()> callback);
    void SetTrackRecordTargetCallback(std::function<bool()> callback);
    bool SelectRecordTarget();
    void SetRecordTarget(std::shared_ptr<SingTrack> track);
    std::shared_ptr<SingTrack> GetRecordTarget() const { return record_target_; }

    // ==== Host link
    bool IsDawConnected() const { return daw_connected_.load(); }
    bool IsDawPlaying() const { return daw_playing_.load(); }

    // ==== Devices and export
    /// Switches the output device on the GUI thread's next turn; the caller does not wait.
    void SetOutputAudioDevice(const QString& name);
    bool ExportTracks(std::vector<int> track_ids, std::vector<std::string> paths,
                      std::map<std::string, std::string> metadata, int channels, int sample_rate, int bits,
                      double start_seconds, double duration_seconds);
    /// The same, for a request made whole (the export flow's).
    bool ExportTracks(ExportRequest request);

    /// Clears the position, level, export, MIDI and device hooks; the host-link hooks stay.
    void Release();

    /// For tests: shorter count-in and level-hold intervals.
    void SetTimerIntervals(int count_in_ms, int level_hold_ms);

signals:
    void PosChanged();
    void StateChanged();
    void PlayStateChanged(bool playing);
    /// Stop took the play position back to the start (from playback or from pause).
    void Stopped();
    void RmsChanged(int node_id, float left, float right);
    void ForcePause();
    void ForcePlay();
    void VSTStatusChanged(bool play_state_changed);
    void ImportAudio();
    void ImportMidi();
    void ExportAudio();
    void ExportMidi();
    void ExportAudioProgress(double fraction);
    void ExportAudioEnd();
    /// The engine export ended but a file could not be written (it was removed).
    void ExportAudioFailed();
    void MidiInput(int note, bool on);
    void MidiControl(int command);
    void AudioDeviceChanged();
    /// The output device `requested` would not open; `in_use` plays instead (empty: none).
    void OutputDeviceFailed(const QString& requested, const QString& in_use);
    void SetRenderStatus(bool waiting);
    void MidiRecordStatus(zerlin::AudioControl::MidiRecordType status);

private:
    HeldDocument document_;

    void InstallHooks();
    /// Every hook but the host link's four.
    void ClearEngineHooks();
    void SetPos(double seconds);
    /// Loops back at the loop's end, or stops at the song's end (back to where playback started
    /// when the work asks for that).
    void FollowPosition();
    void StopAtSongEnd(const Work& work);
    void CheckCountInEnd(double engine_seconds);
    /// GUI thread, from the poll timer: acts on the latest position and levels the engine stored.
    void PollEngineReports();
    void DrainPositionReport();
    void OnRenderingAnswer(const WorkRenderingResponseEvent& event);
    void EmitRequest(int type, const QString& key = QString(), const QVariant& value = QVariant());
    /// When the auto-breath preference is on (default), under the model lock.
    void ApplyAutoBreathIfWanted();
    double WorkEndSeconds(const std::shared_ptr<Work>& work) const;

    // Written on the GUI thread, read by hook handlers on engine threads (and the reverse for
    // the reported position), hence atomics.
    std::atomic<bool> rendering_answered_{true};
    std::atomic<bool> playing_{false};
    std::atomic<double> last_play_pos_{0.0};
    std::atomic<double> pos_{0.0};
    std::atomic<bool> level_display_active_{false};
    QTimer* level_hold_timer_ = nullptr;
    std::atomic<bool> before_loop_end_{false};
    bool metronome_on_ = false;
    std::atomic<bool> daw_connected_{false};
    std::atomic<bool> daw_playing_{false};
    std::atomic<bool> count_in_{false};
    std::atomic<bool> recording_{false};
    QTimer* count_in_timer_ = nullptr;
    std::function<bool()> piano_target_callback_;
    std::function<bool()> track_target_callback_;
    std::shared_ptr<SingTrack> record_target_;
    bool midi_record_mode_ = false;
    bool metronome_by_count_in_ = false;

    // The engine's latest position report and whether the GUI thread has yet to act on it.
    std::atomic<double> reported_pos_{0.0};
    std::atomic<bool> report_pending_{false};
    LevelBoard levels_;
    QTimer* engine_poll_timer_ = nullptr;
};

}  // namespace zerlin
