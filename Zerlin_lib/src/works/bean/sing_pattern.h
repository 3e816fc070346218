#pragma once
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

#include "works/bean/audio_fragment.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/pattern.h"
#include "works/bean/pattern_segment.h"

namespace zerlin {

class Work;

/// A singing clip: notes with lyrics and the edited curves of its stretch (real_dur + 1 ticks).
/// Shared like every pattern; the GUI thread edits it, the rendering thread reads it.
class SingPattern : public Pattern {
public:
    /// The piano-roll view last shown: ticks and pitches on the 0..128 key scale, -1 = none.
    struct ViewRange {
        int start_tick = -1;
        int end_tick = -1;
        double low_pitch = -1;
        double high_pitch = -1;
    };

    SingPattern(const QString& name, int real_pos, int real_dur, int play_pos, int play_dur);
    /// Unnamed, played over its whole length.
    SingPattern(int real_pos, int real_dur);

    int type() const override { return kTypeSing; }
    /// Resizes the curves to `ticks` + 1 values; new ticks get -1.
    void set_real_dur(int ticks) override;

    // Notes.
    void AddNote(const std::shared_ptr<Note>& note);
    /// Appends `notes` in their order.
    void AddNotes(QList<std::shared_ptr<Note>> notes);
    /// Removes the first equal entry.
    bool RemoveNote(const std::shared_ptr<Note>& note);
    /// No bounds check: `index` must be below GetNoteCount().
    std::shared_ptr<Note>& GetNote(int index) { return notes_[index]; }
    const std::shared_ptr<Note>& GetNote(int index) const { return notes_[index]; }
    int GetNoteCount() const { return static_cast<int>(notes_.size()); }
    int GetNoteIndex(const std::shared_ptr<Note>& note) const;
    void SortNotes();
    /// First note in list order with start <= tick <= start + width, or null.
    std::shared_ptr<Note> GetNoteAtTick(int tick) const;
    /// As GetNoteAtTick with the note widened by `margin` ticks on both sides.
    std::shared_ptr<Note> GetNoteNearTick(int tick, int margin) const;

    // Curves: 0 pitch, 1 energy, 2 volume.
    QList<float>& GetCurve(int id) { return curves_->GetCurve(id); }
    const QList<float>& GetCurve(int id) const { return curves_->GetCurve(id); }
    /// A detached copy, for snapshots that must not follow later edits.
    QList<float> CopyCurve(int id) const;
    /// Sets every pitch value to -1, keeping the length (used when the singing method changes).
    void ResetPitchCurve();
    /// Up to `count` ticks of all three curves from `start_tick`; null at or past real_dur.
    std::shared_ptr<CurveContainer> GetCurveSegment(int start_tick, int count) const;
    /// Copies this pattern's length of values from each of `other`'s curves.
    void CopyCurvesFrom(const std::shared_ptr<SingPattern>& other);
    const std::shared_ptr<CurveContainer>& curves() const { return curves_; }

    QString singer_id() const { return singer_id_; }
    void set_singer_id(const QString& singer_id) { singer_id_ = singer_id; }
    /// -1 not rap; 1, 2, 3 rap modes.
    int rap_type() const { return rap_type_; }
    void set_rap_type(int rap_type) { rap_type_ = rap_type; }
    QString sing_method_id() const { return sing_method_id_; }
    void set_sing_method_id(const QString& id) { sing_method_id_ = id; }

    ViewRange& view_range() { return view_range_; }
    const ViewRange& view_range() const { return view_range_; }
    void SetViewRange(int start_tick, int end_tick, double low_pitch, double high_pitch);

    // Segment map: which stretches can play. Keys are fragment addresses, or running numbers
    // for gaps. The rendering thread refills it while the GUI thread reads and marks it, so it
    // has a lock of its own.
    /// Stores the entry, replacing one under the same key.
    void SetSegment(qint64 key, double start_seconds, double end_seconds, bool is_ready);
    void ClearSegments();
    /// An absent key (a fragment of an older split) is ignored.
    void MarkSegmentReady(qint64 key);
    /// A snapshot of the map.
    QMap<qint64, PatternSegment> segments() const;
    /// One step of refilling the map from a fragment list (in list order; `cursor` starts at 0 s
    /// and `gap_counter` at 0): a gap before the fragment, the fragment itself from no earlier
    /// than `cursor`, and after the last fragment a gap to the pattern's end. `cursor` becomes
    /// the fragment's end. Seconds from the pattern's start. Caller holds the model lock, shared
    /// or exclusive.
    void AddFragmentSegment(const Work& work, qint64 key, double start_seconds, double end_seconds, double& cursor,
                            int& gap_counter, bool is_last);

    // Synthesis model ids (UTF-8) of the pattern's singer, from the singer catalogue.
    std::string GetPhoneAlignFontId() const;
    std::string GetPitchFontId() const;
    std::string GetEnergyFontId() const;
    std::string GetWaveFontId() const;
    /// A model slot that no request sends: always empty.
    std::string GetSpareFontId() const { return {}; }
    // The rendering pipeline's names for the same ids.
    std::string GetPhoneAlignModelId() const { return GetPhoneAlignFontId(); }
    std::string GetPitchModelId() const { return GetPitchFontId(); }
    std::string GetEnergyModelId() const { return GetEnergyFontId(); }
    std::string GetPowerModelId() const { return GetSpareFontId(); }
    std::string GetWaveModelId() const { return GetWaveFontId(); }

    /// The edited curves every `step_seconds` from `start_seconds` to `end_seconds` (seconds from
    /// the pattern's start, both ends included): curve 0 in Hz, -1 where a value is unset or out
    /// of range. Null (and an error line) unless start < end and step > 0. Off the GUI thread the
    /// caller holds the model lock, shared or exclusive (likewise MakeAudioFragment).
    std::shared_ptr<CurveContainer> ResampleCurves(const std::shared_ptr<Work>& work, double start_seconds,
                                                   double end_seconds, double step_seconds) const;
    std::shared_ptr<CurveContainer> SampleCurves(const std::shared_ptr<Work>& work, double start_seconds,
                                                 double end_seconds, double step_seconds) const {
        return ResampleCurves(work, start_seconds, end_seconds, step_seconds);
    }
    /// The runs (two ticks or longer) of set values of the volume curve on a 10 ms grid; empty
    /// for any other curve id. Never null.
    std::shared_ptr<AudioFragment> MakeAudioFragment(const std::shared_ptr<Work>& work, int curve_id) const;
    std::shared_ptr<AudioFragment> GetVolumeCurveRuns(const std::shared_ptr<Work>& work, int curve_id) const {
        return MakeAudioFragment(work, curve_id);
    }

    /// Lyrics from note `from` on; with `space_after_latin` a lyric ending in ASCII letters is
    /// followed by a space.
    QString JoinLyrics(int from, bool space_after_latin) const;
    /// " name: lyric=pronunciation ..." for log lines.
    QString GetDebugText() const;
    /// INFO lines with both ranges, then every note.
    void Dump() const;

private:
    QString singer_id_;
    QList<std::shared_ptr<Note>> notes_;
    std::shared_ptr<CurveContainer> curves_;
    ViewRange view_range_;
    int rap_type_ = -1;
    QString sing_method_id_;
    mutable std::mutex segments_mutex_;
    QMap<qint64, PatternSegment> segments_;
};

}  // namespace zerlin
