#pragma once
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace zerlin::test {

/// The widget's own painting on a transparent image, without any window background.
inline QImage RenderOnTransparent(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline void Press(QWidget* widget, QPoint pos) { QTest::mousePress(widget, Qt::LeftButton, {}, pos); }
inline void Press(QWidget* widget, QRect area) { Press(widget, area.center()); }

/// A black or grey pixel of text, as opposed to white, red or transparent ones.
inline bool IsDarkText(QRgb pixel) { return qAlpha(pixel) > 128 && qRed(pixel) < 140 && qGreen(pixel) < 140; }

inline int CountPixels(const QImage& image, QRect area, bool (*match)(QRgb)) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += match(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

inline bool IsOpaqueWhite(QRgb pixel) {
    return qAlpha(pixel) == 255 && qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}
inline bool IsRed(QRgb pixel) { return qAlpha(pixel) > 200 && qRed(pixel) > 200 && qGreen(pixel) < 120; }

}  // namespace zerlin::test
