#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "works/bean/beat.h"
#include "works/bean/master_track.h"
#include "works/bean/pattern_id.h"
#include "works/bean/song_mark.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"

namespace zerlin {

class FragmentFeature;
class Note;
class Pattern;
class SingPattern;
class Track;

/// One project in memory: tracks, the tempo, time-signature, key and marker lists, and the song's
/// settings. Shared by `std::shared_ptr` between editors, the audio bridge and the rendering provider.
///
/// Threads. Two locks:
/// - The model lock (`model_mutex()`, reader-writer) guards the model itself: tracks, patterns
///   (position, length, mute), notes, curves, vibrato and the tempo, signature, key and marker
///   lists. Only the GUI thread changes the model, holding the lock exclusively (`WorkWriteLock`) around
///   each change (commands, gestures, switches, loads into a live work, works-centre edits); it reads freely.
///   Any other thread (rendering handlers, plugins, tasks, export) holds it shared for its whole
///   read, per pattern where a long loop would stall the editor.
/// - The rendered-params lock guards what the synthesis service predicted (the rendered stores);
///   the members that touch those stores take it themselves.
/// The model lock is taken at the outer boundary (handler, task, undo command), never inside these
/// members, so nothing locks it twice. Lock order: model lock, rendering provider, rendered params,
/// a pattern's segment map, singer list; never take the model lock while holding a later one.
/// A pattern's change flag (`is_range_changed`) is atomic and needs no lock.
class Work {
public:
    Work();

    /// The model lock described above. A copied work gets a lock of its own.
    std::shared_mutex& model_mutex() const { return model_mutex_.mutex; }

    // ==== Tracks, in arrangement order.
    void AddTrack(const std::shared_ptr<Track>& track);
    /// Inserts before `index` (0 to count); an invalid index is logged and changes nothing.
    void InsertTrack(int index, const std::shared_ptr<Track>& track);
    /// Removes the track from the list and hands it back; null (logged) for an invalid index.
    std::shared_ptr<Track> TakeTrack(int index);
    /// Removes that very track object; false when it is not in the work.
    bool RemoveTrack(const std::shared_ptr<Track>& track);
    std::shared_ptr<Track> GetTrack(int index) const;
    int GetTrackCount() const;
    int GetTrackIndex(const std::shared_ptr<Track>& track) const;

    /// The work's shared pointer to the track object at that address, or null (logged).
    std::shared_ptr<Track> FindTrack(const Track* track) const;
    /// The pattern named by the id (its owner track, then its address), or null (logged).
    std::shared_ptr<Pattern> FindPattern(const PatternID& id) const;

    QList<std::shared_ptr<Track>> GetSingTracks() const;
    /// Every pattern of every singing track, track by track.
    QList<std::shared_ptr<Pattern>> GetAllSingPatterns() const;
    /// The ids of every pattern of every track, singing and audio.
    QList<PatternID> GetAllPatternIds() const;

    /// Whether the track is silent in the mix: muted and not soloed, or another track is soloed.
    bool IsTrackSilenced(const std::shared_ptr<Track>& track) const;
    /// Earliest start and latest end, in seconds, of the played part of every pattern;
    /// (largest double, 0.0) for a work without patterns.
    std::pair<double, double> GetPatternTimeRange() const;
    /// A quarter note after the end of the last note of any singing pattern; the song's
    /// duration when no pattern holds notes.
    double GetSongEndSeconds() const;

    // ==== Derived note data, refreshed after edits and before rendering requests.
    /// Check state of every note: 5 valid, 0 duration, 1 outside the played range, 2 overlap, 3 key.
    void CheckPatternNotes(const std::shared_ptr<SingPattern>& pattern);
    void CheckAllPatternNotes();
    /// Stores the tonic of the key in force at the note's start; unchanged when no key is in force.
    void UpdateNoteTonic(const std::shared_ptr<SingPattern>& pattern, const std::shared_ptr<Note>& note);
    /// Without `force`, only patterns of a rap singing track are updated.
    void UpdatePatternTonics(const std::shared_ptr<SingPattern>& pattern, bool force);
    void UpdateAllTonics();
    /// Recomputes the breath length of every note: a valid note after a silence of at least
    /// 0.3 s gets up to 0.8 s of breath, unless the user set one.
    void ApplyAutoBreath();

    // ==== What the synthesis service predicted for the singing patterns (never saved). Writers are
    // the rendering provider's threads; any thread may read. Those that read the model (merging,
    // clearing, fitting, the edited names) need the caller to hold the model lock, shared or exclusive.
    /// Merges a fragment's base reply (its rap reply when it is rap) into the pattern's rendered
    /// pitch, its notes' consonant lengths and, for rap, the notes' control pitches.
    void ApplyBaseMetadata(const std::shared_ptr<FragmentFeature>& fragment);
    /// Merges the energy of a fragment's addition reply into the pattern's rendered energy.
    void ApplyAdditionMetadata(const std::shared_ptr<FragmentFeature>& fragment);
    /// Undoes ApplyBaseMetadata over the fragment's range (0 Hz, consonant lengths 0).
    void ClearFragmentPitch(const std::shared_ptr<FragmentFeature>& fragment);
    /// Undoes ApplyAdditionMetadata over the fragment's range (-1).
    void ClearFragmentAdditions(const std::shared_ptr<FragmentFeature>& fragment);
    // The rendering pipeline's names for the two above.
    void ClearBaseMetadata(const std::shared_ptr<FragmentFeature>& fragment) { ClearFragmentPitch(fragment); }
    void ClearAdditionMetadata(const std::shared_ptr<FragmentFeature>& fragment) { ClearFragmentAdditions(fragment); }
    /// Blanks the pattern's whole rendered pitch line (-1); nothing when the work holds none for it.
    void ResetRenderedPitch(const PatternID& id);
    /// At tick `index` from the pattern's real_pos: kind 0 the rendered pitch on the pitch scale,
    /// kind 1 the rendered energy; -1 for no value, any other kind, or an index outside.
    float GetRenderedCurveValue(const PatternID& id, int kind, int index) const;
    /// "音高", "力度", "音量" for each curve that holds an edited value in some singing pattern.
    QStringList GetEditedParamNames() const;
    /// Copies the rendered consonant lengths (0 for a note without one) into the notes; no
    /// change while the pattern has none. GUI thread.
    void UpdateNoteConsonantLens(const std::shared_ptr<SingPattern>& pattern);
    /// The same for the rap control pitches, (0, 0) for a note without them.
    void UpdateNoteRapPitches(const std::shared_ptr<SingPattern>& pattern);
    /// Fits the rendered stores to the current patterns and notes: drops gone patterns, gives
    /// every note an entry, and resizes the per-tick values of patterns whose range changed.
    /// Rendering thread, before new fragments are merged; caller holds the model lock, shared or
    /// exclusive.
    void ResetParams();

    // ==== Timeline lists. Each stays sorted by position with at most one point per position.
    bool AddTempo(int tick, float bpm);
    bool AddBeat(int bar, int numerator, int denominator);
    bool AddTone(int bar, QString key);
    bool AddMark(int tick, QString text);

    bool InsertTempo(const std::shared_ptr<Tempo>& tempo);
    bool InsertBeat(const std::shared_ptr<Beat>& beat);
    bool InsertTone(const std::shared_ptr<Tone>& tone);
    bool InsertMark(const std::shared_ptr<SongMark>& mark);

    /// Replace a whole list in one pass: sorted by position, and of points sharing a position the
    /// first kept, as inserting them in order would. For readers and whole-list edits.
    void SetTempoList(QList<std::shared_ptr<Tempo>> tempos);
    void SetBeatList(QList<std::shared_ptr<Beat>> beats);
    void SetToneList(QList<std::shared_ptr<Tone>> tones);
    void SetMarkList(QList<std::shared_ptr<SongMark>> marks);

    bool HasTempoAt(const std::shared_ptr<Tempo>& tempo) const;
    bool HasBeatAt(const std::shared_ptr<Beat>& beat) const;
    bool HasToneAt(const std::shared_ptr<Tone>& tone) const;
    bool HasMarkAt(const std::shared_ptr<SongMark>& mark) const;

    /// The work's own point (changing it changes the work), or null for an invalid index.
    std::shared_ptr<Tempo> GetTempo(int index) const;
    std::shared_ptr<Beat> GetBeat(int index) const;
    std::shared_ptr<Tone> GetTone(int index) const;
    std::shared_ptr<SongMark> GetMark(int index) const;

    int GetTempoCount() const;
    int GetBeatCount() const;
    int GetToneCount() const;
    int GetMarkCount() const;

    bool ModifyTempo(int index, float bpm);
    void ModifyBeat(int index, int numerator, int denominator);
    void ModifyTone(int index, QString key);
    bool ModifyMark(int index, QString text);

    bool RemoveTempo(int index);
    void RemoveBeat(int index);
    void RemoveTone(int index);
    bool RemoveMark(int index);

    void ClearTempos();
    void ClearBeats();
    void ClearTones();
    void ClearMarks();

    /// Sorting alone; an editor that moved a point with `set_pos` calls these itself.
    void SortTempos();
    void SortBeats();
    void SortTones();
    void SortMarks();

    /// Sorts the tempo list and recomputes every point's start second.
    void UpdateTempoTime();

    // ==== Conversions. Ticks are 480 per quarter note; bars and signatures count from 0.
    std::shared_ptr<Tempo> GetTempoByTick(int tick) const;
    std::shared_ptr<Beat> GetBeatByTick(int tick) const;
    std::shared_ptr<Tone> GetToneByTick(int tick) const;

    int GetBeatIndex(const std::shared_ptr<Beat>& beat) const;
    /// The first signature starts at tick 0 whatever its bar index.
    int GetBeatStartTick(const std::shared_ptr<Beat>& beat) const;
    int GetBarIndexByTick(int tick) const;
    int GetBarStartTick(int bar) const;
    int GetTicksPerBeat(const std::shared_ptr<Beat>& beat) const;
    int GetBarTicks(const std::shared_ptr<Beat>& beat) const;
    /// Step of the editing grid under a signature, from `piano_cells` and `is_triplets`; at least 1.
    int GetSnapTicks(const std::shared_ptr<Beat>& beat) const;

    double TickToSecond(int tick) const;
    /// Rounds to nearest (halves away from zero) from 0 s on; truncates toward zero before 0 s.
    int SecondToTick(double seconds) const;

    // ==== Song settings.
    /// The master channel; its volume is in decibels.
    MasterTrack& master() { return master_; }
    const MasterTrack& master() const { return master_; }

    const QString& project_file_path() const { return project_file_path_; }
    /// Stored with the platform's native separators.
    void set_project_file_path(QString path);

    const QVersionNumber& version() const { return version_; }
    void set_version(QVersionNumber version) { version_ = std::move(version); }

    /// Row id in the local works database, -1 when the work has none.
    int work_id() const { return work_id_; }
    void set_work_id(int id) { work_id_ = id; }

    /// Song length in ticks.
    int duration() const { return duration_; }
    void set_duration(int ticks) { duration_ = ticks; }

    /// Grid cells per whole note (8 = eighth notes).
    int piano_cells() const { return piano_cells_; }
    void set_piano_cells(int cells) { piano_cells_ = cells; }

    int loop_start() const { return loop_start_; }
    void set_loop_start(int tick) { loop_start_ = tick; }
    int loop_end() const { return loop_end_; }
    void set_loop_end(int tick) { loop_end_ = tick; }

    bool is_loop() const { return is_loop_; }
    void set_is_loop(bool on) { is_loop_ = on; }
    bool is_last_play() const { return is_last_play_; }
    void set_is_last_play(bool on) { is_last_play_ = on; }
    bool is_open_adsorb() const { return is_open_adsorb_; }
    void set_is_open_adsorb(bool on) { is_open_adsorb_ = on; }
    bool is_triplets() const { return is_triplets_; }
    void set_is_triplets(bool on) { is_triplets_ = on; }

private:
    // Start seconds of every point of the sorted list.
    void RecomputeTempoTimes();
    // The tempo point in force at a tick or a time; null only when the list is empty.
    const Tempo* TempoAtTick(int tick) const;
    const Tempo* TempoAtSecond(double seconds) const;
    // Bar arithmetic in 64 bits, so that no time signature can overflow it.
    int64_t BeatStartTickAt(int index) const;
    // Ticks from signature `index` to the next one.
    int64_t NextBeatTicks(int index) const;
    // Index of the last signature that starts at or before the tick (its start in start_tick), or -1.
    int LastBeatStartingBy(int tick, int64_t* start_tick) const;

    QList<std::shared_ptr<Track>> tracks_;
    QList<std::shared_ptr<Tempo>> tempos_;
    QList<std::shared_ptr<Tone>> tones_;
    QList<std::shared_ptr<Beat>> beats_;
    QList<std::shared_ptr<SongMark>> marks_;

    // Rendered stores, guarded by params_mutex_. The first two are keyed by pattern_ptr_id, the
    // notes by address (never dereferenced); the vectors hold one value per tick of the pattern.
    std::map<qint64, QHash<const Note*, int>> consonant_lens_;
    std::map<qint64, QHash<const Note*, std::pair<float, float>>> rap_pitches_;
    std::map<PatternID, std::vector<float>> rendered_pitches_;    // Hz
    std::map<PatternID, std::vector<float>> rendered_additions_;  // energy
    // A copied work gets mutexes of its own, so Work stays copyable and movable.
    template <typename Mutex>
    struct FreshMutex {
        FreshMutex() = default;
        FreshMutex(const FreshMutex&) {}
        FreshMutex& operator=(const FreshMutex&) { return *this; }
        Mutex mutex;
    };
    mutable FreshMutex<std::mutex> params_mutex_;
    mutable FreshMutex<std::shared_mutex> model_mutex_;

    QString project_file_path_;
    QVersionNumber version_;
    int work_id_ = -1;
    MasterTrack master_;
    int duration_ = 0;
    int piano_cells_ = 8;
    int loop_start_ = 0;
    int loop_end_ = 0;
    bool is_loop_ = false;
    bool is_last_play_ = false;
    bool is_open_adsorb_ = true;
    bool is_triplets_ = false;
};

}  // namespace zerlin
