#pragma once

#include <QString>

namespace zerlin {

class Note;

/// One timed event of a quantised score: a sung note, a slur note or a rest, lasting until the
/// next event starts. Made by the score quantiser and shared by pointer with its syllable; plain
/// data, no locks. Times in seconds.
struct QuantifiedNote {
    static constexpr int kMaxKey = 95;

    /// `key` is clamped to at most kMaxKey; a rest has key 0 and two empty texts.
    QuantifiedNote(int key, double duration, const QString& lyric, const QString& pronunciation);

    /// Both texts empty.
    bool IsRest() const;
    /// A text that is "-" or starts with '-': the note continues the syllable before it.
    bool IsSlur() const;

    int key;
    double duration;
    QString lyric;
    QString pronunciation;
    /// The work's note it came from; a key only, null for rests.
    const Note* note = nullptr;
    double consonant = 0;
    double breath = 0;
    // Rap patterns only: the span of the syllable this note opens.
    float rap_start = 0;
    float rap_end = 0;
    int tone = 1;
    // Rap control pitches in Hz, -1 when none.
    float left_pitch = -1;
    float right_pitch = -1;
};

}  // namespace zerlin
