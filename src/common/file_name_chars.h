#pragma once
#include <QString>

namespace zerlin {

/// `name` with every character a file name must not hold on the common file systems replaced by
/// "_": separators (which would leave the chosen folder), `:*?"<>|`, control and invisible
/// format characters. Length and surrounding spaces are left to the caller.
QString ReplaceUnsafeFileNameChars(const QString& name);

}  // namespace zerlin
