#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include "view/theme/palette.h"

class QDialog;
class QPainter;
class QWidget;

namespace zerlin::guide {

inline constexpr QColor kGuideRed = theme::Colour(THEME_ACCENT);

/// Pointer triangle sides of a bubble.
enum ArrowSide { kArrowRight = 0, kArrowBottom = 1, kArrowLeft = 2, kArrowTop = 3 };

/// The bubble window set-up shared by every hand-painted guide dialog: fixed size, frameless,
/// stay-on-top, translucent, no border.
void SetUpBubbleWindow(QDialog* dialog, QSize size, bool translucent = true);

QFont PixelFont(int pixel_size, bool bold = false);

/// White pointer triangle (none for an unknown side) and the white rounded body (10, 10, 330, 180).
void PaintBubbleBody(QPainter& painter, int arrow_side);

/// The bold title from its baseline (20, 50) and the body text wrapped in (20, 70, 310, 80).
void PaintTitleAndText(QPainter& painter, const QString& title, const QString& text);

/// A rounded button: red at full opacity with a white label, or white with a black label; the
/// label at opacity 0.8.
void PaintButton(QPainter& painter, const QRect& rect, bool red, const QString& label, const QFont& font);

/// Draws black at `opacity` over `size`, with `cutouts` filled again in source-out mode so
/// that they keep only opacity * (1 - opacity).
void PaintDimLayer(QPainter& painter, QSize size, const QList<QRect>& cutouts, double opacity = 0.7);

/// Screen position of a widget's origin.
QPoint ScreenOrigin(const QWidget* widget);

}  // namespace zerlin::guide
