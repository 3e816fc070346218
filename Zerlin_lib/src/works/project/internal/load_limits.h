#pragma once
// Bounds every project reader applies to what a file may ask for, so that no file, however
// built, can overflow the work's tick arithmetic or make the loader allocate without limit.
#include <QtGlobal>

#include <new>

#include "works/bean/work.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Longest work the editor can hold, in ticks: an hour (the longest span it plays or exports)
/// at the fastest tempo a file may hold, 400 BPM. Positions and lengths of patterns and notes,
/// and the start of every time signature, must lie within ± this.
inline constexpr int kMaxWorkTicks = 3600 * 400 * 480 / 60;  // 11,520,000

/// All singing patterns of a work together, in ticks. Each tick of a pattern holds three curve
/// values, so this keeps a loaded work's curves under about 280 MB while still allowing two
/// tracks of the longest work, or forty of a ten-minute song.
inline constexpr qint64 kMaxTotalPatternTicks = 2 * static_cast<qint64>(kMaxWorkTicks);

/// The time signatures an editor can make: 1 to 32 beats of a whole, half, quarter, eighth or
/// sixteenth note.
inline constexpr int kMaxBeatsPerBar = 32;
bool IsAllowedBeatUnit(int denominator);

/// Refuses (code 5) a value outside ± kMaxWorkTicks.
void CheckTicks(qint64 ticks);

/// Counts the ticks of a new singing pattern against the work's total; refuses (code 5) a
/// negative length or one that takes the total past kMaxTotalPatternTicks.
void CountPatternTicks(qint64 length, qint64* total);

/// Refuses (code 5) time signatures that no editor makes or that start beyond the longest work:
/// numerator 1 to 32, a denominator from 1, 2, 4, 8, 16, bar 0 or later, and every signature's
/// start tick within kMaxWorkTicks. Call after the signatures are in the work.
void CheckTimeSignatures(const Work& work);

/// Runs `load`, which throws WorksParseError on a refused file, and reports through the optional
/// error object: code 0 with the work, or the failure's code with null. Running out of memory
/// part way counts as content the reader cannot take (code 5), never an escaping exception.
template <typename Load>
std::shared_ptr<Work> RunBoundedLoad(Load load, WorksParseError* error) {
    int32_t code = WorksParseError::kNoError;
    std::shared_ptr<Work> work;
    try {
        work = load();
    } catch (const WorksParseError& failure) {
        code = failure.code();
    } catch (const std::bad_alloc&) {
        code = WorksParseError::kProtoParseFailed;
    }
    if (error != nullptr) {
        *error = WorksParseError(code);
    }
    return code == WorksParseError::kNoError ? work : nullptr;
}

}  // namespace zerlin
