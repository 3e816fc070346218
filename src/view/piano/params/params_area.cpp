/*
 * Stacks panels in a vertical layout and sizes itself by hand, starting from height 0. Adding,
 * removing and dragging each change the fixed height and then or first move the widget, so that
 * its bottom edge stays on the parent's. A drag runs from the press, which records the starting
 * heights, through moves computed from those heights, to the release, which clears them. Each
 * resize tells the module service the new height as the scroll bar's bottom margin.
 */
#include "view/piano/params/params_area.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/services/piano_module_service.h"
#include "view/piano/params/params_widget.h"
#include "view/piano/params/toolbar/params_tool_bar.h"
#include "view/piano/piano_state.h"
#include "view/theme/palette.h"

namespace zerlin {

ParamsArea::ParamsArea(PianoState* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("params_area"));
    setMouseTracking(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:" THEME_SHADE));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(0);
}

QList<QWidget*> ParamsArea::Panels() const {
    QList<QWidget*> panels;
    for (int i = 0; i < layout()->count(); ++i) {
        if (QWidget* widget = layout()->itemAt(i)->widget()) {
            panels.append(widget);
        }
    }
    return panels;
}

int ParamsArea::ParentHeight() const { return parentWidget() != nullptr ? parentWidget()->height() : height(); }

void ParamsArea::PlaceAtBottom() { move(0, ParentHeight() - height()); }

void ParamsArea::AddNewParamsPanel() {
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("new_params"));
    container->setMouseTracking(true);
    auto* column = new QVBoxLayout(container);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tool_bar = new ParamsToolBar(owner_);
    auto* body = new ParamsWidget(owner_, tool_bar);
    column->addWidget(tool_bar);
    column->addWidget(body);
    body->lower();
    container->setFixedHeight(kPanelHeight);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, container);
    // The container's height was fixed just above, so it can be read before the layout has run:
    // the first panel takes the area from 0 to 150, the second to 300.
    setFixedHeight(height() + container->height());
    PlaceAtBottom();
}

void ParamsArea::RemoveParamsWidget(QWidget* container) {
    if (container == nullptr || layout()->indexOf(container) < 0) {
        return;
    }
    // A drag on this panel has to end here, or the next mouse move would resize a widget that is
    // about to be deleted.
    if (dragged_panel_ == container) {
        dragging_ = false;
        dragged_panel_ = nullptr;
    }
    setFixedHeight(height() - container->height());
    layout()->removeWidget(container);
    container->hide();
    PlaceAtBottom();
    // The request comes from the container's own close button, still inside its click handler.
    container->deleteLater();
}

QWidget* ParamsArea::PanelEdgeAt(int y) const {
    for (QWidget* panel : Panels()) {
        const int top = panel->y();
        // With a grip of 3, a panel whose top is at 150 is caught from y 148 to 152.
        if (y - kEdgeGrip < top && top < y + kEdgeGrip) {
            return panel;
        }
    }
    return nullptr;
}

void ParamsArea::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    const QPoint local = event->position().toPoint();
    // Measured in the parent's coordinates because the area itself moves during the drag, which
    // would shift a local y under a resting pointer.
    press_y_ = parentWidget() != nullptr ? mapToParent(local).y() : local.y();
    dragged_panel_ = PanelEdgeAt(local.y());
    dragging_ = dragged_panel_ != nullptr;
    if (dragging_) {
        area_height_at_press_ = height();
        panel_height_at_press_ = dragged_panel_->height();
    }
}

void ParamsArea::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    const QPoint local = event->position().toPoint();
    if (!dragging_) {
        if (PanelEdgeAt(local.y()) != nullptr) {
            setCursor(Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
        return;
    }
    const int parent_y = parentWidget() != nullptr ? mapToParent(local).y() : local.y();
    const int delta = parent_y - press_y_;
    const int parent_height = ParentHeight();
    int panel = panel_height_at_press_ - delta;
    int area = area_height_at_press_ - delta;
    // Panel and area must change by the same amount. With a panel of 150 in an area of 300,
    // dragging down 140 would leave 10, so the panel stops at 30 and the area at 300 - 150 + 30 =
    // 180.
    if (panel < kMinPanelHeight) {
        panel = kMinPanelHeight;
        area = area_height_at_press_ - panel_height_at_press_ + kMinPanelHeight;
    }
    if (panel > parent_height) {
        panel = parent_height;
        area = area_height_at_press_ - panel_height_at_press_ + parent_height;
    }
    // The top is placed from the new height: a parent of 600 and an area of 180 give y 420, which
    // keeps the bottom edge fixed.
    move(0, parent_height - area);
    setFixedHeight(area);
    dragged_panel_->setFixedHeight(panel);
}

void ParamsArea::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    press_y_ = 0;
    area_height_at_press_ = 0;
    panel_height_at_press_ = 0;
    dragged_panel_ = nullptr;
}

void ParamsArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit PianoModuleService::GetInstance()->SetScrollBarBottomMargin(height());
}

}  // namespace zerlin
