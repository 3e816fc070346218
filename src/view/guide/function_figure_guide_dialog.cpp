/*
 * Paints a fixed 310 x 360 notice by hand: a rounded card, a picture, a heading, two entry hints
 * and one button. Nothing here is a child widget, so the button is just the rectangle kButton,
 * which the paint code draws and the press handler tests. A press inside it emits SlCloseGuide and
 * leaves the window open.
 */
#include "view/guide/function_figure_guide_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "view/guide/internal/guide_painting.h"
#include "view/theme/palette.h"

namespace zerlin {

FunctionFigureGuideDialog::FunctionFigureGuideDialog(QWidget* parent) : QDialog(parent) {
    guide::SetUpBubbleWindow(this, QSize(310, 360));
}

void FunctionFigureGuideDialog::mousePressEvent(QMouseEvent* event) {
    if (kButton.contains(event->position().toPoint())) {
        emit SlCloseGuide();
    }
}

void FunctionFigureGuideDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_GUIDE_CARD));
    painter.drawRoundedRect(QRect(0, 0, 310, 350), 4, 4);

    const QPixmap picture(QStringLiteral(":/img/guide/tool_icon"));
    if (!picture.isNull()) {
        // Largest size within 273 x 150 that keeps the proportions: a 400 x 300 picture becomes
        // 200 x 150.
        const QSize fitted = picture.size().scaled(273, 150, Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(QPoint(18, 10), fitted), picture);
    }

    painter.setPen(Qt::black);
    painter.setFont(guide::PixelFont(20));
    painter.drawText(QRect(20, 180, 270, 80), Qt::TextWordWrap, tr("新增工具【人声转midi】【人声伴奏分离】"));
    const QFont body = guide::PixelFont(14);
    painter.setFont(body);
    painter.drawText(QRect(20, 250, 270, 60), Qt::TextWordWrap,
                     tr("  - 入口1：右键音频轨 - 工具\n  - 入口2：菜单栏 - 工具"));
    guide::PaintButton(painter, kButton, true, tr("知道了"), body);
}

}  // namespace zerlin
