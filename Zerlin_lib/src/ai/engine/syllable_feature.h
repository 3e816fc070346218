#pragma once

#include <cstdint>
#include <memory>

#include <QList>

#include "ai/engine/note_feature.h"

namespace zerlin {

class Note;

/// Phone ids of the phone set that fragments use for their silences.
inline constexpr int32_t kSilencePhoneId = 3;   // "-sil-"
inline constexpr int32_t kBreathPhoneId = 4;    // "-sp-", a short pause

/// One syllable of a synthesis fragment: its main note and slur notes, and its phone ids (three
/// for a sung syllable, one for a silence or breath). Owned by its fragment; plain data, no locks.
class SyllableFeature {
public:
    /// Seconds from the pattern start of the first note; 0 for a syllable without notes.
    double GetStartTime() const;
    /// A silence or a breath.
    bool IsSilence() const;
    /// A silence only.
    bool IsSil() const;
    /// Overwrites the first phone id (4 turns a silence into a breath); no change without phones.
    void SetFirstPhone(int32_t id);

    QList<std::shared_ptr<NoteFeature>>& notes() { return notes_; }
    const QList<std::shared_ptr<NoteFeature>>& notes() const { return notes_; }
    QList<int32_t>& phone_ids() { return phone_ids_; }
    const QList<int32_t>& phone_ids() const { return phone_ids_; }
    /// User-set consonant length in frames, 0 when none.
    int32_t consonant_duration() const { return consonant_duration_; }
    void set_consonant_duration(int32_t frames) { consonant_duration_ = frames; }
    /// The work's note that opened the syllable; a key only, never dereferenced. Null for silences.
    const Note* source_note() const { return source_note_; }
    void set_source_note(const Note* note) { source_note_ = note; }

private:
    QList<std::shared_ptr<NoteFeature>> notes_;
    QList<int32_t> phone_ids_;
    int32_t consonant_duration_ = 0;
    const Note* source_note_ = nullptr;
};

/// A syllable of one pitch-0 note at `start_frame` with the single phone 3.
std::shared_ptr<SyllableFeature> MakeSilenceSyllable(int32_t start_frame);
/// A syllable of one pitch-0 note at `start_frame` with the single phone 4.
std::shared_ptr<SyllableFeature> MakeBreathSyllable(int32_t start_frame);

}  // namespace zerlin
