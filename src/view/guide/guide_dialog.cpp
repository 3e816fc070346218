/*
 * Turns a title, a text and a step number into a painted bubble, and presses into signals that
 * carry a step. The step number also picks the look: 6 has its own text layout, 5 adds a red hint,
 * and both show a single button where the others show two. The same rectangles serve for painting
 * and for the press test.
 */
#include "view/guide/guide_dialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "view/guide/internal/guide_painting.h"

namespace zerlin {

GuideDialog::GuideDialog(const QString& title, const QString& text, int arrow_side, QWidget* parent, int step)
    : QDialog(parent), step_(step > 0 ? step : 0), title_(title), text_(text), arrow_side_(arrow_side) {
    guide::SetUpBubbleWindow(this, QSize(350, 200));
}

void GuideDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The skip area answers even in the steps that paint no skip button.
    if (kSkipButton.contains(pos)) {
        emit CloseGuide(step_);
    } else if (kNextButton.contains(pos)) {
        // Carries the following step, not the current one: at step 3 this sends 4, while skipping
        // sends 3.
        emit NextGuide(step_ + 1);
    }
}

void GuideDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    guide::PaintBubbleBody(painter, arrow_side_);

    painter.setPen(Qt::black);
    // Here the title may wrap within its box, while the text is drawn from one baseline point and
    // does not wrap.
    if (step_ == 6) {
        painter.setFont(guide::PixelFont(20, true));
        painter.drawText(QRect(20, 30, 310, 80), Qt::TextWordWrap, title_);
        painter.save();
        painter.setOpacity(0.8);
        painter.setFont(guide::PixelFont(12));
        painter.drawText(QPoint(20, 110), text_);
        painter.restore();
    } else {
        guide::PaintTitleAndText(painter, title_, text_);
    }

    const QFont label_font = guide::PixelFont(14);
    if (step_ == 5) {
        painter.save();
        painter.setOpacity(0.8);
        painter.setPen(guide::kGuideRed);
        painter.setFont(guide::PixelFont(10));
        // Under the buttons: beside them the hint ran into 「开始创作」.
        painter.drawText(kHintArea, Qt::AlignLeft | Qt::AlignVCenter, tr("可点击「帮助」菜单中的「功能介绍」反复观看"));
        painter.restore();
    }
    // The single button keeps the next button's place, so a press on it still sends NextGuide.
    if (step_ == 5 || step_ == 6) {
        guide::PaintButton(painter, kNextButton, true, tr("开始创作"), label_font);
        return;
    }
    guide::PaintButton(painter, kSkipButton, false, tr("跳过介绍"), label_font);
    guide::PaintButton(painter, kNextButton, true, tr("下一个"), label_font);
}

}  // namespace zerlin
