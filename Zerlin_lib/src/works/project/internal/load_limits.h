#pragma once
// How the project readers apply the work's bounds (works/bean/work_limits.h) to what a file asks
// for, so that no file, however built, can overflow the work's tick arithmetic or make a reader
// allocate without limit.
#include <QtGlobal>

#include <new>

#include "works/bean/work.h"
#include "works/bean/work_limits.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Refuses (code 5, for a work beyond `limit`) the file being read.
[[noreturn]] void RefuseBeyond(WorkLimit limit);

/// Refuses (code 5) a value outside ± kMaxWorkTicks.
void CheckTicks(qint64 ticks);

/// Counts the ticks of a new singing pattern against the work's total; refuses (code 5) a
/// negative length or one that takes the total past kMaxTotalPatternTicks.
void CountPatternTicks(qint64 length, qint64* total);

/// Refuses (code 5) time signatures that no editor makes or that start beyond the longest work:
/// numerator 1 to 32, a denominator from 1, 2, 4, 8, 16, bar 0 or later, and every signature's
/// start tick within kMaxWorkTicks. Call after the signatures are in the work.
void CheckTimeSignatures(const Work& work);

/// Refuses (code 5) a work outside the bounds, so that every work a reader hands over saves and
/// opens again.
void CheckWorkLimits(const Work& work);

/// Refuses (code 5) a text longer than kMaxTextLength.
void CheckText(const QString& text);

/// Runs `load`, which throws WorksParseError on a refused file, and reports through the optional
/// error object: code 0 with the work, or the failure's code with null. Running out of memory
/// part way counts as content the reader cannot take (code 5), never an escaping exception.
template <typename Load>
std::shared_ptr<Work> RunBoundedLoad(Load load, WorksParseError* error) {
    WorksParseError result(WorksParseError::kNoError);
    std::shared_ptr<Work> work;
    try {
        work = load();
    } catch (const WorksParseError& failure) {
        result = failure;
    } catch (const std::bad_alloc&) {
        result = WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kTooLarge);
    }
    if (error != nullptr) {
        *error = result;
    }
    return result.code() == WorksParseError::kNoError ? work : nullptr;
}

}  // namespace zerlin
