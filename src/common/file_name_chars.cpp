/*
 * Swaps unsafe characters for underscores one for one in a copy, so the name keeps its length.
 */
#include "common/file_name_chars.h"

namespace zerlin {

QString ReplaceUnsafeFileNameChars(const QString& name) {
    static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe = name;
    for (QChar& c : safe) {
        // Other_Format catches invisible marks such as U+202E, which reverses the displayed text
        // after it.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || kForbidden.contains(c) ||
            c.category() == QChar::Other_Format) {
            c = QLatin1Char('_');
        }
    }
    return safe;
}

}  // namespace zerlin
