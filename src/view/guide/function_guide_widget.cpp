/*
 * Covers its whole area with black at 60 percent opacity on each paint.
 */
#include "view/guide/function_guide_widget.h"

#include <QPainter>

namespace zerlin {

void FunctionGuideWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setOpacity(0.6);
    painter.fillRect(rect(), Qt::black);
}

}  // namespace zerlin
