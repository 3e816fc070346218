/*
 * Walks a work's time signatures in list order and throws kProtoParseFailed at the first whose
 * fields, bar length or start tick is out of range.
 */
#include "works/project/internal/import_common.h"

#include <cstdlib>

#include "works/bean/work.h"

namespace zerlin {

void CheckTimeSignatures(const Work& work) {
    const auto refuse = [] { throw WorksParseError(WorksParseError::kProtoParseFailed); };
    qint64 start = 0;        // ticks at which the signature starts, as the work computes it
    qint64 bar_ticks = 0;    // of the signature before
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const std::shared_ptr<Beat> beat = work.GetBeat(i);
        if (beat->numerator() < 1 || beat->denominator() < 1 || std::llabs(beat->pos()) > kMaxImportTicks) {
            refuse();
        }
        // Positions count bars, so the gap is multiplied by the previous signature's bar length;
        // the first signature starts at 0 whatever its position.
        if (i > 0) {
            start += (static_cast<qint64>(beat->pos()) - work.GetBeat(i - 1)->pos()) * bar_ticks;
        }
        bar_ticks = static_cast<qint64>(work.GetTicksPerBeat(beat)) * beat->numerator();
        if (bar_ticks > kMaxImportTicks || start > kMaxImportTicks) {
            refuse();
        }
    }
}

}  // namespace zerlin
