#pragma once
// What the legacy project import and the score JSON import share.
#include <QString>

#include <memory>

#include "works/bean/work.h"
#include "works/project/internal/load_limits.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

/// Singer of every singing track an import makes.
inline const QString kImportSingerId = QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366");

}  // namespace zerlin
