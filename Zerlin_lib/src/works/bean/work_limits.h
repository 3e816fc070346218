#pragma once
// What a work may hold. The editor stays within these bounds wherever a work grows, the save
// refuses a work outside them, and every reader refuses a file that asks for more, so a work
// that saves always opens again and no file can make a reader allocate without limit.
#include <QString>
#include <QtGlobal>

namespace zerlin {

class Work;

/// Longest work, in ticks: an hour (the longest span the editor plays or exports) at the fastest
/// tempo, 400 BPM; at 120 BPM that is 3 h 20 min. Positions and lengths of patterns and notes,
/// and the start of every time signature, lie within ± this.
inline constexpr int kMaxWorkTicks = 3600 * 400 * 480 / 60;  // 11,520,000

/// All singing patterns of a work together, in ticks. Each tick holds three curve values, so
/// this keeps a work's curves under about 280 MB: two patterns of the longest work, or thirty
/// tracks of a ten-minute song at 120 BPM.
inline constexpr qint64 kMaxTotalPatternTicks = 2 * static_cast<qint64>(kMaxWorkTicks);

inline constexpr float kMinWorkBpm = 30.0f;
inline constexpr float kMaxWorkBpm = 400.0f;

/// Time signatures: 1 to 32 beats of a whole, half, quarter, eighth or sixteenth note.
inline constexpr int kMaxBeatsPerBar = 32;
bool IsAllowedBeatUnit(int denominator);

/// Counts, far above any real work.
inline constexpr int kMaxTrackCount = 30;
inline constexpr int kMaxPatternCount = 10000;     // the whole work
inline constexpr int kMaxNoteCount = 1000000;      // the whole work
inline constexpr int kMaxTimelinePoints = 200000;  // each of the tempo, signature, key and marker lists
/// Any one text (name, lyric, key, marker, colour, singer id, file path), in UTF-16 units.
inline constexpr int kMaxTextLength = 4096;
/// The same bound on UTF-8 bytes, for readers that check before decoding.
inline constexpr qint64 kMaxTextBytes = 3 * static_cast<qint64>(kMaxTextLength);
/// All texts of a work together, in UTF-16 units: a million notes with a lyric and its pinyin
/// take under half of it. With the counts it bounds the largest file the editor writes.
inline constexpr int kMaxTotalTextLength = 16 * 1024 * 1024;

/// The bound a work breaks, in the order FindBrokenLimit tests them.
enum class WorkLimit {
    kNone,
    kTracks,
    kPatterns,
    kNotes,
    kTimelinePoints,
    kTempo,
    kTimeSignature,
    kPatternLength,
    kTotalPatternLength,
    kPosition,
    kText,
};

/// The first bound the work breaks, kNone when the native loader would open its saved file.
WorkLimit FindBrokenLimit(const Work& work);
/// What to tell the user about a broken bound; empty for kNone.
QString WorkLimitText(WorkLimit limit);

qint64 TotalSingPatternTicks(const Work& work);
int TotalPatternCount(const Work& work);
int TotalNoteCount(const Work& work);

/// Whether singing patterns can join the work: `ticks` their lengths together, `longest` the
/// longest of them, `patterns` and `notes` their counts.
WorkLimit CheckNewSingPatterns(const Work& work, qint64 ticks, qint64 longest, int patterns, int notes);
/// Whether a pattern may lie there: positions and lengths within the longest work, a played
/// start from 0 on.
WorkLimit CheckPatternRange(qint64 real_pos, qint64 real_dur, qint64 play_pos, qint64 play_dur);
/// Whether every audio clip the engine has placed keeps within the bounds when its ticks are
/// derived again from its seconds under the work's current tempo list, as a tempo edit does.
WorkLimit CheckAudioClipsAtTempo(const Work& work);

}  // namespace zerlin
