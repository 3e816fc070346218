/*
 * Lays out one panel's scale, canvas and bottom strip, and passes the tool bar's signals on to
 * them. A curve choice goes to the scale and the canvas and is then announced through the piano
 * state, which the tool bars listen to. Tool changes also travel back from the canvas to the bar.
 * Wheel and pinch input is not handled here but given to the shared time axis.
 */
#include "view/piano/params/params_widget.h"

#include <QHBoxLayout>
#include <QNativeGestureEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "view/editor/scaled_x_axis.h"
#include "view/piano/params/params_value_scale.h"
#include "view/piano/params/params_canvas.h"
#include "view/piano/params/toolbar/params_tool_bar.h"
#include "view/piano/piano_state.h"

namespace zerlin {

// The initialisers use the `owner` parameter because owner_ is initialised last. `owner` must not
// be null, while `tool_bar` may be; the canvas then keeps its default types and tool unless a rap
// pattern is open.
ParamsWidget::ParamsWidget(PianoState* owner, ParamsToolBar* tool_bar, QWidget* parent)
    : QWidget(parent),
      tool_bar_(tool_bar),
      value_scale_(new ParamsValueScale(this)),
      canvas_(new ParamsCanvas(this, owner, owner->scale_x())),
      bottom_bar_(new BottomBarWidget(this)),
      owner_(owner) {
    setObjectName(QStringLiteral("params_widget"));
    value_scale_->setFixedWidth(82);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(value_scale_);
    row->addWidget(canvas_);
    layout->addLayout(row);
    layout->addWidget(bottom_bar_);

    if (tool_bar_ != nullptr) {
        connect(tool_bar_, &ParamsToolBar::SignalToolType, this, &ParamsWidget::SetToolType);
        connect(tool_bar_, &ParamsToolBar::SignalEditType, this, &ParamsWidget::SetEditType);
        connect(tool_bar_, &ParamsToolBar::SignalPreviewType, this, &ParamsWidget::SetPreviewType);
        connect(tool_bar_, &ParamsToolBar::SignalRapEditType, this, &ParamsWidget::SetRapEditType);
        connect(tool_bar_, &ParamsToolBar::SignalRapPreviewType, this, &ParamsWidget::SetRapPreviewType);
        connect(canvas_, &ParamsCanvas::ToolTypeChanged, tool_bar_, &ParamsToolBar::OnToolButtonClicked);
    }
    if (owner_->HasPattern() && owner_->RapType() != -1) {
        value_scale_->SetRapType();
        canvas_->set_rap_edit_type(true);
    } else if (tool_bar_ != nullptr) {
        // The bar announced its choices before this body listened.
        value_scale_->SetType(tool_bar_->edit_type());
        canvas_->set_edit_type(tool_bar_->edit_type());
        canvas_->set_preview_type(tool_bar_->preview_type());
    }
    // A negative tool is not passed on, so the canvas stays on its own default, the pen.
    if (tool_bar_ != nullptr && tool_bar_->current_tool() >= 0) {
        canvas_->set_tool_type(tool_bar_->current_tool());
    }
}

void ParamsWidget::SetEditType(CurveType type) {
    // Must come before SetType: it writes the trend labels even when passed false. For energy the
    // scale goes to "+10" and "-10" and then to the energy images.
    SetRapEditType(false);
    value_scale_->SetType(type);
    canvas_->set_edit_type(type);
    emit owner_->SnParamsWidgetChanged();
}

void ParamsWidget::SetPreviewType(CurveType type) {
    SetRapPreviewType(false);
    canvas_->set_preview_type(type);
    emit owner_->SnParamsWidgetChanged();
}

void ParamsWidget::SetToolType(ToolType type) { canvas_->set_tool_type(type); }

void ParamsWidget::SetRapEditType(bool on) {
    value_scale_->SetRapType();
    canvas_->set_rap_edit_type(on);
}

void ParamsWidget::SetRapPreviewType(bool on) { canvas_->set_rap_preview_type(on); }

bool ParamsWidget::event(QEvent* event) {
    // The base class sees every event first; a zoom gesture is then reported as handled whatever
    // the base returned, while other gestures keep its result.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && owner_->scale_x() != nullptr) {
            owner_->scale_x()->OtherWidgetNativeEventChanged(gesture);
            return true;
        }
    }
    return handled;
}

void ParamsWidget::wheelEvent(QWheelEvent* event) {
    ScaledXAxis* axis = owner_->scale_x();
    if (axis == nullptr) {
        return;
    }
    const QPoint delta = event->angleDelta();
    // Scrolls on purely horizontal turns: (120, 0) scrolls, whereas (30, 120) goes to the scaling
    // call alone. That call gets the vertical part in either case, 0 for a horizontal turn.
    if (delta.x() != 0 && delta.y() == 0) {
        axis->OtherWidgetScrollChanged(event);
    }
    axis->OtherWidgetScaleXChanged(delta.y(), event->position());
}

}  // namespace zerlin
