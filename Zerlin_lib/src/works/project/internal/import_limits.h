#pragma once
// Values shared by the legacy project import and the score JSON import.
#include <QString>

namespace zerlin {

/// Singer of every singing track an import makes.
inline const QString kImportSingerId = QStringLiteral("f532206c-47de-4103-9017-cbb91b3f9366");

/// Furthest tick an imported note may reach (about 2.4 hours at 120 BPM). A pattern keeps three
/// floats per tick, so an unchecked position from a file could ask for gigabytes; beyond this an
/// import is refused as bad content.
inline constexpr int kMaxImportTicks = 1 << 24;

}  // namespace zerlin
