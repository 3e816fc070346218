#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "document/document.h"
#include "models/rendering/work_rendering_response_event.h"
#include "util/singleton.h"

namespace audio {
class QtMessagePump;
}

namespace zerlin {

class AudioPattern;
class FirstFrameWaiter;
class Pattern;
class SingPattern;
class Track;
class Work;
struct ModelNotice;

/// Keeps the audio engine's picture of the open work in step with the work: starts and releases
/// the engine, rebuilds its tracks and patterns when a work is opened, and pushes each later
/// change (tracks, patterns, volumes, pans, reverb, solo and mute, master volume, tempo).
/// The engine ids live in the work's tracks and patterns.
///
/// Process-wide, GUI thread. Edits reach it as its document's notices (OnModelNotice), told by
/// undo commands while they hold the model lock exclusively; PrepareWork and the rebuild take it
/// themselves.
class AudioBridge final : public QObject {
    Q_OBJECT
public:
    /// The process-wide bridge, on the works centre's document.
    explicit AudioBridge(QObject* parent = nullptr);
    /// Keeps the engine in step with `document`'s work.
    explicit AudioBridge(Document& document, QObject* parent = nullptr);
    ~AudioBridge() override;

    static AudioBridge* GetInstance() { return Singleton<AudioBridge>::GetInstance(); }

    /// Creates and starts the engine; the piano's encoded samples go to it in the background
    /// once the first frame is on screen, undecoded.
    bool InitAudioSdk();
    void ReleaseAudioSdk();
    /// Removes the sample-rate-reset hook.
    void Release();

    /// Fills the current work's missing defaults and asks the rendering provider to release;
    /// its "released" answer rebuilds the engine.
    void PrepareWork();

    /// Applies an edit of the work to the engine; the notices of edits the engine does not play
    /// pass by. Heard before the screens hear the notice.
    void OnModelNotice(const ModelNotice& notice);

    void AddTrack(const std::shared_ptr<Track>& track, bool apply_solo_mute);
    void RemoveTrack(const std::shared_ptr<Track>& track);
    void AddPattern(const std::shared_ptr<Pattern>& pattern);
    void RemovePattern(const std::shared_ptr<Pattern>& pattern);
    void ModifyPattern(const std::shared_ptr<Pattern>& pattern);
    /// The singing pattern's whole volume curve, a point per 10 ms from its real start, as
    /// opening the work gives it; after every curve change and tempo change.
    void SendVolumeCurve(const SingPattern& pattern);
    void ModifyTrack(const std::shared_ptr<Track>& track);
    void ModifyVolumeAndPan(const std::shared_ptr<Track>& track);
    /// Singing tracks only: the reverb preset and its level.
    void ModifyReverb(const std::shared_ptr<Track>& track);
    /// Singing tracks only: reverb on or off.
    void ModifyReverbSwitch(const std::shared_ptr<Track>& track);
    void ModifyReverbParams(int engine_track_id, int reverb_type, float level_db);
    void ModifySoloOrMute();
    void ModifyMasterVolume();
    /// After the tempo list changed: singing patterns move with the tempo and must be sung
    /// again; audio clips keep their seconds and get new ticks.
    void ModifyTempo();
    void PlayPianoKey(int key);
    /// Seconds; 0 when the file cannot be read, and then through `problem` (when given) in the
    /// user's words whether it is missing or no regular file; empty for a file that does not
    /// decode. A FIFO, a device or a folder is refused without being opened.
    double GetAudioFileDuration(const QString& path, QString* problem = nullptr);
    int GetMasterNodeId();

    /// Hands ":piano/24.mp3" ... ":piano/95.mp3" to the engine's piano, undecoded, once per
    /// engine start and until Release. Any thread.
    static void LoadPianoSamples();
    /// An editing window opened: the piano's notes are decoded in the background, so a key
    /// pressed in the editor sounds at once.
    static void WarmPianoSamples();
    /// The linear gain the engine takes for a level in decibels.
    static float DbToGain(double db);

signals:
    void RefreshAudioPatternResult(std::shared_ptr<Pattern> pattern);
    void SnModifyPatternToExpand(int end_tick);

public slots:
    void StartInitWorks(WorkRenderingResponseEvent event);

private:
    struct ClipSeconds {
        double real_start = 0;
        double real_end = 0;
        double play_start = 0;
        double play_end = 0;
    };
    /// What the engine holds of a clip's audio, read off the GUI thread.
    struct Waveform {
        std::vector<std::vector<float>> channels;
        int sample_rate = 0;
    };

    static ClipSeconds ToSeconds(const Work& work, const Pattern& pattern);
    static void StoreClipSeconds(AudioPattern& clip, const ClipSeconds& seconds);
    void AddClip(const std::shared_ptr<AudioPattern>& clip, int track_id, const ClipSeconds& seconds);
    /// Reads the clip's waveform on the worker pool (WorkerPool()); the clip is written and announced back on
    /// the GUI thread, where the editors read it.
    void RefreshWaveform(const std::shared_ptr<AudioPattern>& clip, int track_id, int64_t id);

    HeldDocument document_;
    audio::QtMessagePump* pump_ = nullptr;
    QPointer<FirstFrameWaiter> piano_load_waiter_;
    static std::mutex& PianoSourcesMutex();

    // Static: the load runs on the pool and may outlive the bridge object.
    static inline std::atomic<bool> piano_load_stopped_{false};
    static inline bool piano_sources_given_ = false;  // under PianoSourcesMutex
};

}  // namespace zerlin
