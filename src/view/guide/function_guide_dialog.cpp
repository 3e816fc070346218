/*
 * Shows one fixed notice in the shared bubble style. The painted buttons and the press test use
 * the same two rectangles. A press becomes a signal and the dialog stays open.
 */
#include "view/guide/function_guide_dialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "view/guide/internal/guide_painting.h"

namespace zerlin {

FunctionGuideDialog::FunctionGuideDialog(QWidget* parent)
    : QDialog(parent), title_(tr("全新UI升级")), text_(tr("· 更清晰的布局\n· 更鲜明的配色\n· 更舒适的体验")) {
    guide::SetUpBubbleWindow(this, QSize(350, 200));
}

void FunctionGuideDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (kSkipButton.contains(pos)) {
        emit SlCloseGuide();
    } else if (kNextButton.contains(pos)) {
        emit SlNextGuide();
    }
}

void FunctionGuideDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // -1 matches no ArrowSide, so the body is drawn without a triangle.
    guide::PaintBubbleBody(painter, -1);
    guide::PaintTitleAndText(painter, title_, text_);
    guide::PaintButton(painter, kSkipButton, false, tr("跳过介绍"), guide::PixelFont(14));
    guide::PaintButton(painter, kNextButton, true, tr("下一个"), guide::PixelFont(14));
}

}  // namespace zerlin
