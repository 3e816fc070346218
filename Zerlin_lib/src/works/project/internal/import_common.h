#pragma once
// What the legacy project import and the score JSON import share.
#include <QString>

#include <memory>

#include "works/bean/work.h"
#include "works/project/internal/load_limits.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Largest score JSON and legacy project file the imports read: far above any real score or old
/// project, and small enough that what their parsers build stays a few hundred MB.
inline constexpr qint64 kMaxScoreJsonBytes = qint64{16} << 20;
inline constexpr qint64 kMaxLegacyFileBytes = qint64{64} << 20;

/// Singer of every singing track an import makes.
inline const QString kImportSingerId = QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366");

}  // namespace zerlin
