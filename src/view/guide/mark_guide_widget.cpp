/*
 * Runs a two-bubble guide over a dimmed area. StartGuide shows the overlay, asks for the control
 * area to open and puts up the first bubble; its next signal leads to ShowSecondBubble, whose next
 * signal ends the guide. Both bubbles are placed from the stored anchor, so it has to be set
 * before BubblePosition runs.
 */
#include "view/guide/mark_guide_widget.h"

#include <QPainter>

#include "app/services/track_module_service.h"
#include "view/guide/internal/guide_painting.h"
#include "view/guide/mark_guide_dialog.h"

namespace zerlin {

MarkGuideWidget::MarkGuideWidget(QWidget* parent) : QWidget(parent) {}

QPoint MarkGuideWidget::BubblePosition(int dx, int dy) const {
    constexpr int kThirdOfBubble = 350 / 3;
    // Anchor (400, 100, 30, 20) with offsets 0 and 5 gives 400 - 116 = 284 and 100 + 20 + 5 = 125;
    // the pointer tip, 126 into the bubble, then lands at x = 410. The anchor is in the parent's
    // coordinates, so the overlay must share the parent's origin.
    return guide::ScreenOrigin(this) +
           QPoint(anchor_.x() + dx - kThirdOfBubble, anchor_.y() + anchor_.height() + dy);
}

void MarkGuideWidget::StartGuide(QRect anchor) {
    show();
    raise();
    emit TrackModuleService::GetInstance()->SnForceOpenControlArea();
    anchor_ = anchor;
    auto* bubble = new MarkGuideDialog(this, false);
    bubble->move(BubblePosition(0, 5));
    bubble->SetText(tr("新增【标记轨道】"), tr("- 点击【轨道设置】按钮"));
    connect(bubble, &MarkGuideDialog::SlNextGuide, this, [this, bubble] {
        bubble->close();
        ShowSecondBubble();
    });
    connect(bubble, &MarkGuideDialog::SlCloseGuide, this, [this, bubble] {
        bubble->close();
        close();
    });
    bubble_ = bubble;
    bubble->show();
    update();
}

void MarkGuideWidget::ShowSecondBubble() {
    emit TrackModuleService::GetInstance()->SnInsertExampleMark();
    auto* bubble = new MarkGuideDialog(this, true);
    bubble->move(BubblePosition(45, 40));
    bubble->SetText(tr("添加标记"), tr("- 在标记轨上双击添加"));
    connect(bubble, &MarkGuideDialog::SlNextGuide, this, [this, bubble] {
        bubble->close();
        close();
    });
    bubble_ = bubble;
    bubble->show();
}

void MarkGuideWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setOpacity(0.4);
    painter.fillRect(rect(), Qt::black);
}

}  // namespace zerlin
