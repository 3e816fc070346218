/*
 * Turns a value past the work's bounds into a thrown WorksParseError, with RefuseBeyond as the one
 * place that throws and names the broken limit. Text, ticks and pattern lengths are checked one
 * value at a time, time signatures and overall limits on a work already filled in. Returning
 * normally means the check passed.
 */
#include "works/project/internal/load_limits.h"

#include <cstdlib>

#include "works/bean/beat.h"

namespace zerlin {

void RefuseBeyond(WorkLimit limit) {
    throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kBeyondLimits, limit);
}

void CheckWorkLimits(const Work& work) {
    const WorkLimit broken = FindBrokenLimit(work);
    if (broken != WorkLimit::kNone) {
        RefuseBeyond(broken);
    }
}

void CheckText(const QString& text) {
    if (text.size() > kMaxTextLength) {
        RefuseBeyond(WorkLimit::kText);
    }
}

void CheckTicks(qint64 ticks) {
    if (ticks < -kMaxWorkTicks || ticks > kMaxWorkTicks) {
        RefuseBeyond(WorkLimit::kPosition);
    }
}

void CountPatternTicks(qint64 length, qint64* total) {
    if (length < 0 || length > kMaxWorkTicks) {
        RefuseBeyond(WorkLimit::kPatternLength);
    }
    *total += length;
    // The caller's total already includes this length when the refusal is thrown; a total equal to
    // the maximum passes.
    if (*total > kMaxTotalPatternTicks) {
        RefuseBeyond(WorkLimit::kTotalPatternLength);
    }
}

void CheckTimeSignatures(const Work& work) {
    qint64 start = 0;      // tick at which the signature starts, as the work computes it
    qint64 bar_ticks = 0;  // of the signature before
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const std::shared_ptr<Beat> beat = work.GetBeat(i);
        if (beat->numerator() < 1 || beat->numerator() > kMaxBeatsPerBar || !IsAllowedBeatUnit(beat->denominator()) ||
            beat->pos() < 0 || beat->pos() > kMaxWorkTicks) {
            RefuseBeyond(WorkLimit::kTimeSignature);
        }
        // Both factors are bounded here, so the product cannot overflow.
        if (i > 0) {
            // With signatures at bars 0 and 4 and 1920 ticks per bar in the first, the second
            // starts at 4 * 1920 = 7680.
            start += (static_cast<qint64>(beat->pos()) - work.GetBeat(i - 1)->pos()) * bar_ticks;
        }
        if (start > kMaxWorkTicks) {
            RefuseBeyond(WorkLimit::kTimeSignature);
        }
        // Updated last, because the gap to the next signature is measured in bars of this one.
        bar_ticks = static_cast<qint64>(work.GetBarTicks(beat));
    }
}

}  // namespace zerlin
