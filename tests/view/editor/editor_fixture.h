#pragma once
// A small concrete editor view over a fixture work, for the editing-room tests.
#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "center/user_work_center.h"
#include "view/editor/base_scrollbar.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_scene.h"
#include "view/editor/zl_graphics_widget.h"
#include "works/bean/work.h"

namespace zerlin::test {

/// A 4/4 work at 120 BPM of `duration` ticks, made the current one.
inline std::shared_ptr<Work> OpenFixtureWork(int duration, int cells = 16, bool triplets = false) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    work->set_duration(duration);
    work->set_piano_cells(cells);
    work->set_is_triplets(triplets);
    work->set_is_open_adsorb(true);
    UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    return work;
}

class FixtureScene final : public ZLGraphicsScene {
public:
    FixtureScene(ScaledXAxis* scale_x, QObject* parent) : ZLGraphicsScene(scale_x, parent) {}
    double GetSceneHeight() const override { return 128 * 19; }

    int presses = 0;
    QList<QPointF> move_screen_points;
    int releases = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        ++presses;
        ZLGraphicsScene::mousePressEvent(event);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        move_screen_points.append(event->screenPos());
        ZLGraphicsScene::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        ++releases;
        ZLGraphicsScene::mouseReleaseEvent(event);
    }
};

/// `track_view` true stands for the arrangement view, false for the piano roll.
class FixtureView final : public ZLGraphicsWidget {
public:
    /// On the works centre's document, whose work OpenFixtureWork sets: the transport reads it too.
    explicit FixtureView(bool track_view, QSize viewport = {800, 400})
        : ZLGraphicsWidget(*CurrentDocument()), track_view_(track_view) {
        setFrameShape(QFrame::NoFrame);
        InstallOverlayBars(new BaseScrollbar(Qt::Horizontal, this), new BaseScrollbar(Qt::Vertical, this));
        scene_ = new FixtureScene(GetScaleX(), this);
        setScene(scene_);
        scene_->SyncSceneRect();
        resize(viewport.width(), viewport.height() + viewportMargins().top());
        SendResizeEvent(this);
    }

    bool IsTrackView() const override { return track_view_; }
    bool ZoomYAt(double /*delta*/, QPointF /*pos*/) override {
        ++zoom_y_calls;
        return false;
    }

    FixtureScene* fixture_scene() const { return scene_; }
    QMargins margins() const { return viewportMargins(); }
    /// The viewport x at which `tick` lies now.
    double TickViewX(int tick) const {
        return ScaledXAxis::MapSceneXToView(this, GetScaleX()->TickToSceneX(tick));
    }

    int zoom_y_calls = 0;

private:
    bool track_view_;
    FixtureScene* scene_ = nullptr;
};

/// The application's modifier state, as a real Ctrl key press or release leaves it.
inline void HoldCtrl(QWidget* widget, bool held) {
    if (held) {
        QTest::keyPress(widget, Qt::Key_Control, Qt::ControlModifier);
    } else {
        QTest::keyRelease(widget, Qt::Key_Control, Qt::NoModifier);
    }
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

/// Press at `from`, move through `to`, release there, all with `button`.
inline void Drag(QWidget* target, QPointF from, QPointF to, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(target, QEvent::MouseButtonPress, from, button, button, modifiers);
    SendMouse(target, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
    SendMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

inline void SendWheel(QWidget* target, QPointF pos, QPoint angle_delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), angle_delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace zerlin::test
