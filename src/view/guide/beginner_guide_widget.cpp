#include "view/guide/beginner_guide_widget.h"

namespace zerlin {

BeginnerGuideWidget::BeginnerGuideWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void BeginnerGuideWidget::StartGuide() {
    emit GuideFinish();
    close();
}

}  // namespace zerlin
