#pragma once
// What the legacy project import and the score JSON import share.
#include <QString>

#include <cstdlib>
#include <memory>

#include "works/bean/work.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Singer of every singing track an import makes.
inline const QString kImportSingerId = QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366");

/// Furthest tick an imported note may reach (about 2.4 hours at 120 BPM). A pattern keeps three
/// floats per tick, so an unchecked position from a file could ask for gigabytes; beyond this an
/// import is refused as bad content.
inline constexpr int kMaxImportTicks = 1 << 24;

/// Refuses (code 5) time signatures the work's bar arithmetic cannot take: a numerator or
/// denominator below 1 divides by zero, and bars or signature starts beyond the import limit
/// overflow its int arithmetic. Call after the signatures are in the work.
inline void CheckTimeSignatures(const Work& work) {
    const auto refuse = [] { throw WorksParseError(WorksParseError::kProtoParseFailed); };
    qint64 start = 0;      // tick at which the signature starts, as the work computes it
    qint64 bar_ticks = 0;  // of the signature before
    for (int i = 0; i < work.GetBeatCount(); ++i) {
        const std::shared_ptr<Beat> beat = work.GetBeat(i);
        if (beat->numerator() < 1 || beat->denominator() < 1 || std::llabs(beat->pos()) > kMaxImportTicks) {
            refuse();
        }
        if (i > 0) {
            start += (static_cast<qint64>(beat->pos()) - work.GetBeat(i - 1)->pos()) * bar_ticks;
        }
        bar_ticks = static_cast<qint64>(work.GetTicksPerBeat(beat)) * beat->numerator();
        if (bar_ticks > kMaxImportTicks || start > kMaxImportTicks) {
            refuse();
        }
    }
}

/// Runs `build`, which throws WorksParseError on failure, and reports the outcome through the
/// optional error object: code 0 with the work, or the failure's code with null.
template <typename Build>
std::shared_ptr<Work> RunImport(Build build, WorksParseError* error) {
    try {
        std::shared_ptr<Work> work = build();
        if (error != nullptr) {
            *error = WorksParseError(WorksParseError::kNoError);
        }
        return work;
    } catch (const WorksParseError& failure) {
        if (error != nullptr) {
            *error = failure;
        }
        return nullptr;
    }
}

}  // namespace zerlin
