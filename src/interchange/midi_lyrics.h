#pragma once
// Lyrics as MIDI files carry them, one syllable per note, read the way a person reads them: the
// syllables of a phrase together, so a character takes its reading in context; a Latin word split
// across notes by hyphens kept whole. The import and the export share it, so an export can tell
// which pronunciations the import would not find by itself.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlin {

/// Data of the sequencer-specific meta event that keeps a note's pronunciation beside its lyric
/// where the import would not find it from the lyric: the id for non-commercial use, a tag, then
/// the pronunciation in UTF-8. Other programs skip such events.
inline constexpr std::string_view kPronunciationTag = "\x7D" "pron:";

/// A rest at least this long (editor ticks: an eighth note) is one a singer breathes in, so it ends a
/// phrase; shorter gaps (notes sung detached, a tool ending each note a tick early) do not.
inline constexpr int kBreathTicks = 240;

/// Sequencer-specific data the export writes where a pattern starts and ends, so the import puts
/// the pattern back where it stood (other programs skip such events).
inline constexpr std::string_view kPatternStartTag = "\x7D" "pattern:start";
inline constexpr std::string_view kPatternEndTag = "\x7D" "pattern:end";

/// Reads a MIDI text event's bytes: UTF-8; UTF-16 after a byte order mark; else GB18030, the local
/// code page Chinese Windows tools write. Control characters other than line ends and tabs are
/// dropped. Empty, with `unreadable` set, when the bytes make sense in none of these.
QString DecodeMidiText(std::string_view bytes, bool* unreadable);

/// A lyric event's text with the marks around the syllable taken off.
struct MidiLyricText {
    QString text;               ///< the syllable; empty for an event that only marks a break; "-" for a slur
    bool break_before = false;  ///< a new line or verse, or punctuation, before the syllable
    bool break_after = false;   ///< punctuation or a line end after it
    bool hyphen = false;        ///< the syllable ends in a hyphen: its word goes on on the next note
};

/// Takes a lyric or karaoke text event apart: white space, punctuation and line ends around the
/// syllable, a verse number before it ("1. "), a trailing word hyphen, and with `karaoke` the "/"
/// (new line) and "\" (new verse) that start a karaoke syllable.
MidiLyricText CleanMidiLyric(const QString& raw, bool karaoke);

/// One note's syllable, in note order.
struct SungSyllable {
    const QString* text;  ///< as CleanMidiLyric gives it; the caller keeps it, so readings share it
    bool hyphen = false;
    bool new_phrase = false;  ///< a breath rest, a line mark or punctuation lies before it
};

struct SyllableReading {
    QString lyric;
    QString pronunciation;
};

/// Conversions of phrases already read, so a song's repeated lines are converted once, and every
/// reading made of them kept once: the notes share the strings instead of each holding a copy.
struct PhraseReadings {
    QHash<QString, QStringList> phrases;
    QSet<QString> strings;
};

/// The lyric and pronunciation of every syllable. Chinese is read a phrase at a time, a syllable of
/// several characters taking all their readings ("明天" gives "ming tian"); a pinyin syllable with
/// a tone digit ("ni3") is read as the syllable; another syllable without a reading (Latin,
/// digits) is its own pronunciation; "-" stays a slur; a hyphenated Latin word lands whole on its
/// first note (across rests too), its other notes becoming slurs.
std::vector<SyllableReading> ReadSungSyllables(const std::vector<SungSyllable>& syllables, PhraseReadings* cache);

/// The same readings handed to `take` in syllable order (index, lyric, pronunciation), without
/// collecting them: the strings are shared and live only for the call.
void ReadSungSyllables(const std::vector<SungSyllable>& syllables, PhraseReadings* cache,
                       const std::function<void(size_t, const QString&, const QString&)>& take);

}  // namespace zerlin
