/*
 * Ties the time axis, the ruler, the play-head line and the transport to one scrolling view.
 * Zooming reads the tick under an anchor, changes the factor and scrolls that tick back to its
 * place. Playback position changes repaint the line and, while following is on, turn the page.
 * Manual scrolling suspends following, which comes back through a timer or the next start of
 * playback.
 */
#include "view/editor/zl_graphics_widget.h"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "audio/audio_control.h"
#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/time_line_widget.h"
#include "view/editor/time_scale_widget.h"
#include "works/bean/work.h"

namespace zerlin {

ZLGraphicsWidget::ZLGraphicsWidget(Document& document, QWidget* parent)
    : BaseGraphicsWidget(parent), document_(document) {
    setDragMode(QGraphicsView::RubberBandDrag);
    scale_x_ = new ScaledXAxis(this);
    connect(scale_x_, &BaseScale::ScaleChanged, viewport(), qOverload<>(&QWidget::update));
    connect(scale_x_, &BaseScale::OtherWidgetNativeEventChanged, this, &ZLGraphicsWidget::HandleZoomGesture);
    connect(scale_x_, &BaseScale::OtherWidgetScrollChanged, this, [this](QWheelEvent* event) { wheelEvent(event); });
    connect(scale_x_, &BaseScale::OtherWidgetScaleXChanged, this, &ZLGraphicsWidget::ZoomXAt);

    time_scale_ = new TimeScaleWidget(scale_x_, this);
    time_scale_->move(0, 0);
    const QMargins margins = viewportMargins();
    // The top margin makes room for the ruler, which is a child of the view and not of the
    // viewport.
    setViewportMargins(margins.left(), TimeScaleWidget::kHeight, margins.right(), margins.bottom());
    time_line_ = new TimeLineWidget(scale_x_, this);
    time_line_->show();

    AudioControl* transport = AudioControl::GetInstance();
    connect(transport, &AudioControl::PosChanged, this, &ZLGraphicsWidget::OnPlayPosChanged);
    // A transport state change goes through the resize path, which applies the factor again and
    // lays out the ruler and the play-head line.
    connect(transport, &AudioControl::StateChanged, this, [this] { SendResizeEvent(this); });
    follow_timer_ = new QTimer(this);
    follow_timer_->setObjectName(QStringLiteral("followTimer"));
    follow_timer_->setSingleShot(true);
    follow_timer_->setInterval(kFollowResumeMs);
    connect(follow_timer_, &QTimer::timeout, this, [this] {
        // If playback has ended in the meantime, following stays off until PlayStateChanged
        // reports the next start.
        if (AudioControl::GetInstance()->IsPlaying()) {
            follow_play_head_ = true;
        }
    });
    // After a stop the view shows the start again, not the empty bars where playback ended.
    connect(transport, &AudioControl::Stopped, this, &ZLGraphicsWidget::ShowPlayHead);
    connect(transport, &AudioControl::PlayStateChanged, this, [this](bool playing) {
        if (playing) {
            follow_play_head_ = true;
        }
    });
}

void ZLGraphicsWidget::UpdateTimeLine() { time_line_->update(); }

void ZLGraphicsWidget::OnPlayPosChanged() {
    time_line_->update();
    FollowPlayHead();
}

void ZLGraphicsWidget::SuspendFollow() {
    follow_play_head_ = false;
    if (AudioControl::GetInstance()->IsPlaying()) {
        // Starting a running timer restarts it, so continued scrolling keeps pushing the resume
        // time back.
        follow_timer_->start();
    }
}

void ZLGraphicsWidget::FollowPlayHead() {
    if (follow_play_head_ && AudioControl::GetInstance()->IsPlaying()) {
        ShowPlayHead();
    }
}

void ZLGraphicsWidget::ShowPlayHead() {
    const std::shared_ptr<Work> work = document_.work();
    if (!work) {
        return;
    }
    const int tick = work->SecondToTick(AudioControl::GetInstance()->GetPos());
    // The test is exclusive: a play head exactly on the left or right edge still counts as
    // visible.
    const double x = ScaledXAxis::MapSceneXToView(this, scale_x_->TickToSceneX(tick));
    // One page turn, not smooth scrolling.
    if (x < 0 || x > viewport()->width()) {
        ScrollTickToViewX(tick, 0);
    }
}

void ZLGraphicsWidget::ScrollTickToViewX(int tick, int x) {
    const double tick_x = scale_x_->TickToSceneX(tick);
    const double at_x = ScaledXAxis::MapViewXToScene(this, x);
    QScrollBar* bar = horizontalScrollBar();
    // The bar moves by the gap between the wanted and the present position: if scene x 500 lies at
    // `x`, the tick is at 800 and the bar at 200, it goes to 500. The scroll bar limits the value
    // to its range, so near the song's ends the tick can land elsewhere.
    bar->setValue(bar->value() - static_cast<int>(at_x - tick_x));
}

bool ZLGraphicsWidget::ZoomXAt(double delta, QPointF pos) {
    // One notch up gives 1.2 times the factor and one notch down 0.8 times, so up and then down
    // ends at 0.96 of the start.
    const double factor = (delta / 120 * 0.2 + 1) * scale_x_->factor();
    // The anchor must be read before the factor changes; afterwards the same pixel stands for
    // another tick.
    const int anchor = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(this, std::round(pos.x())));
    scale_x_->set_scale_factor(factor);
    ScrollTickToViewX(anchor, static_cast<int>(pos.x()));
    UpdateTimeLine();
    return true;
}

bool ZLGraphicsWidget::HandleZoomGesture(QNativeGestureEvent* event) {
    if (event->gestureType() != Qt::ZoomNativeGesture) {
        return false;
    }
    const int centre = viewport()->width() / 2;
    const int anchor = scale_x_->SceneXToTick(ScaledXAxis::MapViewXToScene(this, centre));
    // The gesture value is a relative change: 0.05 enlarges the factor by 5 %.
    scale_x_->set_scale_factor((event->value() + 1) * scale_x_->factor());
    ScrollTickToViewX(anchor, centre);
    event->accept();
    return true;
}

bool ZLGraphicsWidget::event(QEvent* event) {
    const bool handled = BaseGraphicsWidget::event(event);
    if (event->type() == QEvent::NativeGesture) {
        return HandleZoomGesture(static_cast<QNativeGestureEvent*>(event)) || handled;
    }
    return handled;
}

void ZLGraphicsWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the base class handles the release, because that ends the rubber band and clears
    // its rectangle.
    const QRect band = rubberBandRect();
    // A band of at most 1 px each way still counts as a click, so a tiny hand movement does not
    // prevent the seek.
    const bool rubber_band = band.width() > 1 || band.height() > 1;
    const Qt::MouseButton button = event->button();
    if (click_seek_enabled_ && (button == Qt::LeftButton || button == Qt::RightButton) && !rubber_band &&
        items(event->position().toPoint()).isEmpty()) {
        AudioControl::GetInstance()->SeekToTick(scale_x_->ViewXToTick(event->position().x()));
    }
    BaseGraphicsWidget::mouseReleaseEvent(event);
}

void ZLGraphicsWidget::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    if (ctrl && !shift) {
        ZoomXAt(event->angleDelta().y(), event->position());
        return;
    }
    // When the subclass declines the vertical zoom, the event goes on as an ordinary scroll.
    if (ctrl && shift && ZoomYAt(event->angleDelta().y(), event->position())) {
        return;
    }
    // Otherwise the next position change could pull the view straight back to the play head.
    SuspendFollow();
    BaseGraphicsWidget::wheelEvent(event);
}

void ZLGraphicsWidget::resizeEvent(QResizeEvent* event) {
    BaseGraphicsWidget::resizeEvent(event);
    UpdateTimeLine();
    scale_x_->set_scale_factor(scale_x_->factor());
    // Both overlays start at the left margin and take the viewport's width, so their x matches the
    // viewport's. The play-head line also spans the ruler's height.
    const QMargins m = viewportMargins();
    const QSize area = viewport()->size();
    time_scale_->resize(area.width(), time_scale_->height());
    time_scale_->move(m.left(), 0);
    time_line_->resize(area.width(), area.height() + time_scale_->height());
    time_line_->move(m.left(), 0);
}

}  // namespace zerlin
