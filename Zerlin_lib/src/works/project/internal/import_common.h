#pragma once
// What the legacy project import and the score JSON import share.
#include <QString>

#include <memory>

#include "util/regular_file.h"
#include "works/bean/work.h"
#include "works/project/internal/load_limits.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Largest score JSON and legacy project file the imports read: far above any real score or old
/// project, and small enough that what their parsers build stays a few hundred MB.
inline constexpr qint64 kMaxScoreJsonBytes = qint64{16} << 20;
inline constexpr qint64 kMaxLegacyFileBytes = qint64{64} << 20;

/// The error of a file an import could not read whole: `missing` when nothing is there, code 2
/// when it is not a regular file or cannot be read, `too_large` when it holds more than the
/// import takes.
inline WorksParseError ImportReadError(FileReadStatus status, int32_t missing, int32_t too_large) {
    switch (status) {
        case FileReadStatus::kOk: return WorksParseError(WorksParseError::kNoError);
        case FileReadStatus::kNotFound: return WorksParseError(missing);
        case FileReadStatus::kNotRegular:
            return WorksParseError(WorksParseError::kFileOpenFailed, WorksParseError::Detail::kNotRegularFile);
        case FileReadStatus::kTooLarge: return WorksParseError(too_large, WorksParseError::Detail::kTooLarge);
        case FileReadStatus::kOpenFailed:
        case FileReadStatus::kReadFailed: break;
    }
    return WorksParseError(WorksParseError::kFileOpenFailed);
}

/// Singer of every singing track an import makes.
inline const QString kImportSingerId = QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366");

}  // namespace zerlin
