#include "view/guide/mark_guide_widget.h"

namespace zerlin {

MarkGuideWidget::MarkGuideWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_DeleteOnClose); }

void MarkGuideWidget::StartGuide(QRect anchor) {
    anchor_ = anchor;
    close();
}

}  // namespace zerlin
