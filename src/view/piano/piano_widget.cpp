/*
 * Hosts the piano scene in a scrollable view with pitch on the vertical axis and turns pointer
 * input into zooming, tool picking and scene edits. Scrolling and resizing move the key column and
 * work out the hovered key again from the pointer height stored in the shared controller. A right
 * press on an empty spot opens the tool picker, moves steer it, and release commits the choice,
 * which comes back through SnPianoToolChanged to PianoToolChanged, where drag mode and cursor are
 * set. Presses and releases are dropped while AudioControl refuses operation.
 */
#include "view/piano/piano_widget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "audio/audio_control.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scale_scrollbar.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/time_scale_widget.h"
#include "view/piano/piano_corner_widget.h"
#include "view/piano/piano_roll_widget.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/pitch/anchor_layer.h"
#include "view/piano/pitch/pitch_line_editor.h"
#include "view/piano/tool_cursor.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Picker entry handled apart from the others: releasing on it pastes the clipboard at the clicked
// position and emits no tool change.
constexpr int kCopyTool = 10;

}  // namespace

PianoWidget::PianoWidget(PianoState* controller, QWidget* parent)
    : ZLGraphicsWidget(controller->document(), parent), controller_(controller) {
    setObjectName(QStringLiteral("piano_widget"));
    setStyleSheet(QStringLiteral("background-color:" THEME_BASE ";border:none;"));
    controller_->SetView(this);
    setFocusPolicy(Qt::StrongFocus);
    InstallOverlayBars(new ScaleScrollbar(Qt::Horizontal, controller_, this),
                       new ScaleScrollbar(Qt::Vertical, controller_, this));
    // Connected before the key column exists, so a scroll bar moving during the rest of
    // construction reaches UpdateKeyColumnGeometry with a null key_column_; the check there covers
    // that case.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &PianoWidget::UpdateTimeLine);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PianoWidget::UpdateTimeLine);
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setMouseTracking(true);

    scale_y_ = new PianoScaleYAxis(this);
    connect(scale_y_, &BaseScale::OtherWidgetScrollChanged, this, [this](QWheelEvent* event) { wheelEvent(event); });
    connect(scale_y_, &BaseScale::OtherWidgetScaleYChanged, this, &PianoWidget::ZoomYAt);
    // The axes are handed over before the scene is built, because the scene is constructed from
    // this same controller.
    controller_->SetAxes(GetScaleX(), scale_y_);

    scene_ = new PianoScene(controller_, this);
    setScene(scene_);
    scene_->SyncSceneRect();

    key_column_ = new PianoRollWidget(controller_, this);
    const QMargins margins = viewportMargins();
    // Only the left margin changes, to make room for the key column; the other three keep what the
    // base class has already set.
    setViewportMargins(key_column_->sizeHint().width(), margins.top(), margins.right(), margins.bottom());
    corner_ = new PianoCornerWidget(controller_, this);
    corner_->setGeometry(0, 0, key_column_->sizeHint().width(), GetTimeScaleWidget()->height());
    corner_->raise();

    connect(controller_, &PianoState::SnPianoToolChanged, this, &PianoWidget::PianoToolChanged);
    SendResizeEvent(this);
}

// If the controller was deleted first, the QPointer reads null and nothing is left to detach. If
// another view has registered since, its registration and scene stay in place.
PianoWidget::~PianoWidget() {
    // The scene outlives the scroll-area part of this view; its last selection change must not
    // reach a controller that would repaint a half-destroyed view.
    if (controller_ != nullptr && controller_->view() == this) {
        disconnect(scene_, nullptr, controller_, nullptr);
        controller_->SetView(nullptr);
        controller_->SetScene(nullptr);
    }
}

double PianoWidget::RowHeight() const { return scale_y_->pixels_per_unit(); }

void PianoWidget::SetBottomInset(int inset) {
    bottom_inset_ = inset;
    UpdateScrollBarGeometry();
}

// Shifts the scroll bar by the distance between the scene y now under the viewport point and the
// one wanted. With 500 under the point and the pitch at 620, the bar moves by 500 - 620
// subtracted, so 120 further down. QScrollBar clamps to its range, so near either end the pitch
// may stop short of y.
void PianoWidget::AlignPitchToY(double pitch, double y) {
    const double v = ScaledXAxis::MapViewYToScene(this, static_cast<int>(y));
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() - static_cast<int>(v - scale_y_->PitchToSceneY(pitch)));
}

bool PianoWidget::ZoomYAt(double delta, QPointF pos) {
    // Rounded first because AlignPitchToY cuts y to an int; both steps then work from the same
    // pixel.
    const QPointF at(std::round(pos.x()), std::round(pos.y()));
    // The pitch under the pointer has to be read before the factor changes, since the same scene y
    // means another pitch afterwards.
    const double pitch = scale_y_->SceneYToPitch(ScaledXAxis::MapViewYToScene(this, at.y()));
    // A delta of 120 multiplies the factor by 1.2 and -120 by 0.8, so one notch in and one out
    // asks for 0.96 of the start, not the start itself.
    scale_y_->set_scale_factor(scale_y_->factor() * (delta / 120 * 0.2 + 1));
    AlignPitchToY(pitch, at.y());
    return true;
}

void PianoWidget::UpdateTimeLine() {
    ZLGraphicsWidget::UpdateTimeLine();
    UpdateKeyColumnGeometry();
    controller_->SaveViewRange();
}

void PianoWidget::UpdateKeyColumnGeometry() {
    if (key_column_ == nullptr) {
        return;
    }
    key_column_->resize(key_column_->sizeHint());
    // The column is moved as a whole instead of scrolling its content: with a ruler 40 high and
    // the bar at 200 it sits at y -160. The corner is raised afterwards so that it covers the part
    // that slides up beneath it.
    key_column_->move(0, GetTimeScaleWidget()->height() - verticalScrollBar()->value());
    if (corner_ != nullptr) {
        corner_->raise();
    }
    UpdateHoverKey();
}

void PianoWidget::UpdateHoverKey() {
    // No pointer over the view (before the first move, after leaving): no key is hovered.
    if (controller_->pointer_y() < 0) {
        key_column_->SetHoverKey(-1);
        return;
    }
    const double y = ScaledXAxis::MapViewYToScene(this, controller_->pointer_y());
    // The fraction is cut off, so a pointer anywhere in the row from 60.0 up to 61.0 lights key
    // 60.
    key_column_->SetHoverKey(static_cast<int>(scale_y_->SceneYToPitch(y)));
}

void PianoWidget::PianoToolChanged() {
    controller_->ClearState(true);
    // Turned on first and off again below for pitch mode and note tool 1, where a click belongs to
    // the tool and must not also seek. Those cases also lose the rubber band.
    SetClickSeekEnabled(true);
    MenuEditObj* tools = MenuEditObj::GetInstance();
    const bool pitch = controller_->pitch_mode();
    if (pitch || tools->GetTool(MenuEditObj::kNotesArea) == 1) {
        SetClickSeekEnabled(false);
        setDragMode(QGraphicsView::NoDrag);
    } else {
        setDragMode(QGraphicsView::RubberBandDrag);
    }
    const int tool = tools->GetTool(pitch ? MenuEditObj::kPitchArea : MenuEditObj::kNotesArea);
    const qreal ratio = devicePixelRatioF();
    const auto pen = [ratio] { return ToolCursor(QStringLiteral(":/cursor/cursor_pen"), ratio); };
    const auto eraser = [ratio] { return ToolCursor(QStringLiteral(":/cursor/cursor_eraser"), ratio); };
    if (pitch) {
        switch (tool) {
            case 1: viewport()->setCursor(pen()); break;
            case 2: viewport()->setCursor(eraser()); break;
            case 5: viewport()->setCursor(Qt::CrossCursor); break;
            case 6: case 8: viewport()->setCursor(Qt::ArrowCursor); break;
            // Tools without a case keep the cursor that was set before.
            default: break;
        }
        return;
    }
    switch (tool) {
        case 0: viewport()->setCursor(Qt::ArrowCursor); break;
        case 1: viewport()->setCursor(pen()); break;
        case 2: viewport()->setCursor(eraser()); break;
        case 4: viewport()->setCursor(ToolCursor(QStringLiteral(":/cursor/cursor_cut"), ratio)); break;
        default: break;
    }
}

void PianoWidget::mousePressEvent(QMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    // Kept for the release: a paste goes to where the picker was opened, not to where the pointer
    // ended on its entry.
    press_pos_ = event->position();
    // A right click on an anchor deletes it rather than opening the tool picker.
    if (event->button() == Qt::RightButton && items(event->position().toPoint()).isEmpty() &&
        !IsOnAnchor(event->position())) {
        MenuEditObj::GetInstance()->ShowToolMenu(controller_->pitch_mode() ? MenuEditObj::kPitchArea : MenuEditObj::kNotesArea,
                                                 event->globalPosition());
        return;
    }
    ZLGraphicsWidget::mousePressEvent(event);
}

bool PianoWidget::IsOnAnchor(QPointF pos) const {
    if (!controller_->pitch_mode() || scene_ == nullptr ||
        MenuEditObj::GetInstance()->GetTool(MenuEditObj::kPitchArea) != kPitchAnchor) {
        return false;
    }
    return scene_->pitch_line_editor()->anchor_layer()->IsOnAnchor(mapToScene(pos.toPoint()));
}

void PianoWidget::mouseMoveEvent(QMouseEvent* event) {
    // Stored before the transport check, so the hovered key follows the pointer even while editing
    // is blocked.
    controller_->set_pointer_y(event->position().y());
    UpdateHoverKey();
    if (AudioControl::GetInstance()->CanOperate() && !MenuEditObj::GetInstance()->UpdateHover(event->globalPosition())) {
        ZLGraphicsWidget::mouseMoveEvent(event);
    }
}

void PianoWidget::mouseReleaseEvent(QMouseEvent* event) {
    AudioControl* transport = AudioControl::GetInstance();
    if (!transport->CanOperate()) {
        return;
    }
    MenuEditObj* tools = MenuEditObj::GetInstance();
    if (tools->GetHoverTool() == kCopyTool) {
        if (tools->CommitHoverTool({})) {
            // The seek comes before the paste, so the playhead is already at the tick of the
            // original press when the clipboard runs.
            transport->SeekToTick(GetScaleX()->ViewXToTick(press_pos_.x()));
            ZLClipBoard::GetInstance()->Paste();
        }
        return;
    }
    if (tools->CommitHoverTool({})) {
        emit controller_->SnPianoToolChanged();
        return;
    }
    ZLGraphicsWidget::mouseReleaseEvent(event);
}

void PianoWidget::focusInEvent(QFocusEvent* event) {
    ZLGraphicsWidget::focusInEvent(event);
    ZLClipBoard::GetInstance()->set_focus_type(ZLClipBoard::kFocusNotes);
}

void PianoWidget::focusOutEvent(QFocusEvent* event) {
    ZLGraphicsWidget::focusOutEvent(event);
    // A popup (the note context menu) only borrows the keyboard: its clipboard entries must still
    // reach the notes.
    if (event->reason() == Qt::PopupFocusReason) {
        return;
    }
    ZLClipBoard::GetInstance()->set_focus_type(ZLClipBoard::kFocusNone);
}

void PianoWidget::leaveEvent(QEvent* event) {
    ZLGraphicsWidget::leaveEvent(event);
    // A negative height marks the pointer as absent; without it the next scroll would light a key
    // again through UpdateHoverKey.
    controller_->set_pointer_y(-1);
    key_column_->SetHoverKey(-1);
}

void PianoWidget::resizeEvent(QResizeEvent* event) {
    ZLGraphicsWidget::resizeEvent(event);
    UpdateKeyColumnGeometry();
}

}  // namespace zerlin
