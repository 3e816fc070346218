/*
 * Paints a marker guide bubble with its pointer on top and reports presses as signals. The bubble
 * starts without words: SetText fills them and may be called again while it is visible. Whether it
 * is the last one is fixed at construction and decides which buttons are painted.
 */
#include "view/guide/mark_guide_dialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "view/guide/internal/guide_painting.h"

namespace zerlin {

MarkGuideDialog::MarkGuideDialog(QWidget* parent, bool is_last) : QDialog(parent), is_last_(is_last) {
    guide::SetUpBubbleWindow(this, QSize(350, 200));
}

void MarkGuideDialog::SetText(const QString& title, const QString& text) {
    title_ = title;
    text_ = text;
    update();
}

void MarkGuideDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (kSkipButton.contains(pos)) {
        emit SlCloseGuide();
    } else if (kNextButton.contains(pos)) {
        emit SlNextGuide();
    }
}

void MarkGuideDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    guide::PaintBubbleBody(painter, guide::kArrowTop);
    guide::PaintTitleAndText(painter, title_, text_);
    // The last bubble's button uses the next button's rectangle, so pressing it sends SlNextGuide.
    if (is_last_) {
        guide::PaintButton(painter, kNextButton, true, tr("完成"), guide::PixelFont(12));
        return;
    }
    guide::PaintButton(painter, kSkipButton, false, tr("跳过介绍"), guide::PixelFont(14));
    guide::PaintButton(painter, kNextButton, true, tr("下一个"), guide::PixelFont(14));
}

}  // namespace zerlin
