/*
 * Sets up the arrangement view: overlay scroll bars, height scale and scene, all tied to one
 * TrackState. Scrolling either bar updates the time line, and a horizontal scroll also moves the
 * progress texts of the sing patterns. A zoom drag on the horizontal bar runs in two steps:
 * BeginScaleDrag stores the factor, tick and view x to hold on to, and each ScaleDrag works from
 * those stored values. Mouse events reach the base view only while AudioControl allows operation,
 * and focus changes tell the clipboard whether patterns are its target.
 */
#include "view/track/track_widget.h"

#include <QMouseEvent>
#include <QScrollBar>

#include "audio/audio_control.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/base_scrollbar.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/editor/zl_track_hor_scroll_bar.h"
#include "view/theme/palette.h"
#include "view/track/item/sing_pattern_item.h"
#include "view/track/control/control_area_height.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"

namespace zerlin {

TrackWidget::TrackWidget(TrackState* state, QWidget* parent)
    : ZLGraphicsWidget(state->document(), parent), state_(state) {
    setObjectName(QStringLiteral("track_widget"));
    setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";border:none;"));
    auto* horizontal = new ZLTrackHorScrollBar(state->document(), this);
    // Installed before the connects below, which bind to whatever horizontalScrollBar() and
    // verticalScrollBar() return at that moment.
    InstallOverlayBars(horizontal, new BaseScrollbar(Qt::Vertical, this));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TrackWidget::SyncScroll);
    // The progress text sits at the right of what is in view: a scroll moves it, which the
    // scrolled pixels do not show.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The connection is made before the constructor creates the scene, so an early scroll can
        // find it null.
        if (scene_ == nullptr) {
            return;
        }
        for (QGraphicsItem* item : scene_->items()) {
            if (auto* sing = dynamic_cast<SingPatternItem*>(item)) {
                sing->UpdateProgressText();
            }
        }
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TrackWidget::SyncScroll);
    connect(horizontal, &BaseScrollbar::userAskChangeScaleBegin, this,
            [this](BaseScrollbar::UserScaleChangeAnchor anchor) { BeginScaleDrag(anchor); });
    connect(horizontal, &BaseScrollbar::userAskChangeScale, this, &TrackWidget::ScaleDrag);

    state_->SetView(this);
    setFocusPolicy(Qt::StrongFocus);
    track_height_scale_ = new TrackScaleYAxis(this, 1.0);
    state_->SetScales(GetScaleX(), track_height_scale_);

    scene_ = new TrackScene(state_, this);
    setScene(scene_);
    setAcceptDrops(true);

    connect(state_, &TrackState::SnSyncTracksToSingerList, this, [this] { SendResizeEvent(this); });
    // The state is both sender and context and the lambda captures only the state, so this
    // connection does not depend on the widget's lifetime.
    connect(state_, &TrackState::SnChangeTrackSingerIndex, state_, [state = state_] { state->SyncAllTrackToScene(false); });
    connect(track_height_scale_, &BaseScale::OtherWidgetScrollChanged, this,
            [this](QWheelEvent* event) { wheelEvent(event); });
    SendResizeEvent(this);
}

void TrackWidget::SyncScroll() { UpdateTimeLine(); }

bool TrackWidget::ZoomYAt(double /*delta*/, QPointF /*pos*/) { return false; }

// Turns the viewport corner on the anchored side into a tick by undoing unit and factor: scene x
// 600 with unit 0.5 and factor 2 gives tick 600. The cast drops any fraction.
void TrackWidget::BeginScaleDrag(int anchor) {
    ScaledXAxis* scale = GetScaleX();
    drag_start_factor_ = scale->factor();
    const QRect area = viewport()->rect();
    const QPoint corner = anchor == BaseScrollbar::AnchorStart ? area.topLeft() : area.topRight();
    const QPointF scene_corner = mapToScene(corner);
    drag_anchor_tick_ = static_cast<int>(scene_corner.x() / scale->unit() / scale->factor());
    drag_anchor_view_x_ = anchor == BaseScrollbar::AnchorStart ? area.left() : area.right();
}

void TrackWidget::ScaleDrag(double ratio) {
    // The ratio is a divisor below, so zero is ignored.
    if (ratio == 0) {
        return;
    }
    // The ratio counts from the start of the drag, not from the last step: a start factor of 2
    // with ratio 4 gives 0.5, however many steps came before.
    GetScaleX()->set_scale_factor(drag_start_factor_ / ratio);
    // Scrolls after the factor has changed, so the stored tick returns to its edge at the new
    // scale.
    ScrollTickToViewX(drag_anchor_tick_, drag_anchor_view_x_);
}

void TrackWidget::mousePressEvent(QMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    // No rubber band inside the song-lane band: drags there belong to the lanes.
    const double scene_y = mapToScene(event->position().toPoint()).y();
    // Set before the base handler runs, because QGraphicsView reads the drag mode on press to
    // decide whether to start a rubber band.
    setDragMode(scene_y < GetControlAreaHeight(false) ? QGraphicsView::NoDrag : QGraphicsView::RubberBandDrag);
    ZLGraphicsWidget::mousePressEvent(event);
}

void TrackWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    ZLGraphicsWidget::mouseReleaseEvent(event);
}

void TrackWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    ZLGraphicsWidget::mouseMoveEvent(event);
}

void TrackWidget::focusInEvent(QFocusEvent* event) {
    ZLGraphicsWidget::focusInEvent(event);
    ZLClipBoard::GetInstance()->set_focus_type(ZLClipBoard::kFocusPatterns);
}

void TrackWidget::focusOutEvent(QFocusEvent* event) {
    ZLGraphicsWidget::focusOutEvent(event);
    ZLClipBoard::GetInstance()->set_focus_type(ZLClipBoard::kFocusNone);
}

}  // namespace zerlin
