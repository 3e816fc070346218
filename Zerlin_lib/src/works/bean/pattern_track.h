#pragma once
#include <QList>
#include <QtGlobal>

#include <memory>

#include "works/bean/pattern.h"
#include "works/bean/track.h"

namespace zerlin {

class Note;

/// A track that owns placed patterns, in drawing and file order. A singing track holds only
/// singing patterns, an audio track only audio patterns. Threads as for Track.
class PatternTrack : public Track {
public:
    /// Makes this track the pattern's owner, stamps its identity, hands a singing pattern this
    /// track's singer and appends it. Null is logged and ignored; duplicates are not checked.
    void AddPattern(const std::shared_ptr<Pattern>& pattern);
    /// As AddPattern, at `index` (clamped into the list).
    void InsertPattern(int index, const std::shared_ptr<Pattern>& pattern);
    /// No bounds check: `index` must be below GetPatternCount().
    std::shared_ptr<Pattern> GetPattern(int index) const { return patterns_[index]; }
    int GetPatternCount() const { return static_cast<int>(patterns_.size()); }
    bool IsEmpty() const { return patterns_.isEmpty(); }
    /// Position of that pointer in the list, or -1.
    int GetPatternIndex(const std::shared_ptr<Pattern>& pattern) const;
    /// Removes the first equal entry. The pattern keeps its owner and identity so that an undo
    /// can add it back.
    bool RemovePattern(const std::shared_ptr<Pattern>& pattern);
    /// The pattern whose object address is `pattern_ptr_id`, or null (logged).
    std::shared_ptr<Pattern> FindPattern(qint64 pattern_ptr_id) const;

    /// The note MIDI recording sounds on this track while the play position crosses it; never saved.
    const std::shared_ptr<Note>& sounding_note() const { return sounding_note_; }
    void set_sounding_note(std::shared_ptr<Note> note) { sounding_note_ = std::move(note); }

protected:
    PatternTrack() = default;

private:
    QList<std::shared_ptr<Pattern>> patterns_;
    std::shared_ptr<Note> sounding_note_;
};

}  // namespace zerlin
