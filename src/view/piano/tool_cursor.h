#pragma once
#include <QCursor>
#include <QString>

namespace zerlin {

/// A tool cursor drawn from its SVG at 24 x 24 logical pixels at `ratio`, hot spot (6, 20).
QCursor ToolCursor(const QString& path, qreal ratio);

}  // namespace zerlin
