/*
 * Holds the window set-up, fonts and drawing steps that the hand-painted guide dialogs share. A
 * dialog calls SetUpBubbleWindow while being built; its paint handler then draws the body first
 * and the texts and buttons after it, since later drawing covers earlier. The body's coordinates
 * are fixed and fit a 350 x 200 window, whose 10-pixel rim leaves room for the pointer.
 */
#include "view/guide/internal/guide_painting.h"

#include "view/theme/palette.h"

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

namespace zerlin::guide {

void SetUpBubbleWindow(QDialog* dialog, QSize size, bool translucent) {
    dialog->setFixedSize(size);
    if (translucent) {
        dialog->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Changing the flags hides a window that is already visible, so this has to run before show().
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    dialog->setStyleSheet(QStringLiteral("QDialog {    border: none;    border-radius: 4px;}"));
}

QFont PixelFont(int pixel_size, bool bold) {
    QFont font;
    font.setPixelSize(pixel_size);
    if (bold) {
        font.setWeight(QFont::Bold);
    }
    return font;
}

void PaintBubbleBody(QPainter& painter, int arrow_side) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_GUIDE_CARD));
    QPolygon triangle;
    switch (arrow_side) {
        case kArrowTop:
            triangle << QPoint(116, 10) << QPoint(126, 0) << QPoint(136, 10);
            break;
        case kArrowRight:
            // The tip touches the window's edge at x = 350 and the base sits on the body's right
            // side at 10 + 330 = 340.
            triangle << QPoint(340, 66) << QPoint(350, 76) << QPoint(340, 86);
            break;
        case kArrowBottom:
            triangle << QPoint(116, 190) << QPoint(126, 200) << QPoint(136, 190);
            break;
        case kArrowLeft:
            triangle << QPoint(10, 66) << QPoint(0, 76) << QPoint(10, 86);
            break;
        default:
            break;
    }
    if (!triangle.isEmpty()) {
        painter.drawPolygon(triangle);
    }
    painter.drawRoundedRect(QRect(10, 10, 330, 180), 4, 4);
}

void PaintTitleAndText(QPainter& painter, const QString& title, const QString& text) {
    painter.setPen(Qt::black);
    painter.setFont(PixelFont(20, true));
    painter.drawText(QPoint(20, 50), title);
    painter.save();
    painter.setOpacity(0.8);
    painter.setFont(PixelFont(12));
    painter.drawText(QRect(20, 70, 310, 80), Qt::TextWordWrap, text);
    painter.restore();
}

void PaintButton(QPainter& painter, const QRect& rect, bool red, const QString& label, const QFont& font) {
    painter.save();
    // Resets a caller's opacity so that the face is solid; save and restore keep the changes from
    // leaking out.
    painter.setOpacity(1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red ? kGuideRed : QColor(Qt::white));
    painter.drawRoundedRect(rect, 4, 4);
    painter.setOpacity(0.8);
    painter.setPen(red ? Qt::white : Qt::black);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

void PaintDimLayer(QPainter& painter, QSize size, const QList<QRect>& cutouts, double opacity) {
    // Composed on a layer of its own, because source-out works on the alpha already there and
    // would otherwise mix with what the painter's device holds.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter dim(&layer);
        dim.setOpacity(opacity);
        dim.fillRect(layer.rect(), Qt::black);
        dim.setCompositionMode(QPainter::CompositionMode_SourceOut);
        // A cut is 0.7 * (1 - 0.7) = 0.21 dark at the default opacity. Where two cuts overlap, the
        // second gives 0.7 * (1 - 0.21) = 0.553, so the shared part turns darker again.
        for (const QRect& cut : cutouts) {
            if (!cut.isEmpty()) {
                dim.fillRect(cut, QBrush(Qt::black, Qt::SolidPattern));
            }
        }
    }
    painter.drawImage(0, 0, layer);
}

QPoint ScreenOrigin(const QWidget* widget) { return widget->mapToGlobal(QPoint(0, 0)); }

}  // namespace zerlin::guide
