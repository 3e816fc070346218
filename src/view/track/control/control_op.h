#pragma once
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QGraphicsSceneMouseEvent;
class QPainter;
class QRectF;

namespace zerlin {

class Document;
class ScaledXAxis;
class TrackScaleYAxis;
class TrackState;
class Work;

/// One song lane of the arrangement's control area: its vertical extent in the scene, the hit
/// rectangles of the points it last painted and the pointer state of a gesture. Lanes are painted,
/// not scene items. Owned by the track scene; GUI thread only.
class ControlOp : public QObject {
    Q_OBJECT
public:
    enum HitKind { kHitValue = 0, kHitBody = 1, kHitNone = 2 };
    /// Pixels right of a point's left edge that open its value editor (exclusive bounds).
    static constexpr int kValueZoneStart = 15;
    static constexpr int kValueZoneEnd = 50;
    static constexpr int kLaneHeight = 32;

    ControlOp(TrackState* state, QObject* parent);

    virtual void Paint(QPainter* painter, const QRectF& rect) = 0;
    virtual void MousePress(QGraphicsSceneMouseEvent* event) = 0;
    virtual void MouseMove(QGraphicsSceneMouseEvent* event) = 0;
    virtual void MouseRelease(QGraphicsSceneMouseEvent* event) = 0;
    virtual void MouseDoubleClick(QGraphicsSceneMouseEvent* event) = 0;

    void SetRange(int top, int bottom);
    int GetTop() const { return top_; }
    int GetBottom() const { return bottom_; }
    int GetHeight() const { return bottom_ - top_; }

    enum class ValueZone { kUsed, kIgnored };
    /// Finds the point under the pointer: its value zone (kind 0) or its body (kind 1).
    void HitTest(QGraphicsSceneMouseEvent* event, ValueZone zone = ValueZone::kUsed);
    /// "mm:ss:mmm" over "bar | beat" (bar from 1, beat from 0) for a tick of the current work.
    QString FormatPosition(int tick) const;

    int hit_kind() const { return hit_kind_; }
    int hit_index() const { return hit_index_; }
    const QList<QRect>& hit_rects() const { return hit_rects_; }

protected:
    /// The arrangement's document, which the lane edits.
    Document& document() const;
    /// Scene pixels per tick at the current zoom.
    double Scale() const;
    /// top < y < bottom.
    bool Inside(double scene_y) const { return top_ < scene_y && scene_y < bottom_; }
    void RepaintView() const;
    void SetViewCursor(Qt::CursorShape shape) const;
    void UnsetViewCursor() const;
    /// The position bubble under the lane at scene x, naming `tick`.
    void DrawDragBubble(QPainter* painter, double x, int tick) const;
    /// The left press on a point's body (one of `count`) starts a drag from position_of(hit index).
    void StartDrag(QGraphicsSceneMouseEvent* event, int count, const std::function<int(int)>& position_of);
    /// The pressed position moved by the pointer's whole ticks since the press.
    int DraggedTick(QGraphicsSceneMouseEvent* event) const;
    /// Every release ends the drag: not pressed, the view's cursor back to normal.
    void EndDrag();
    /// A modal one-entry context menu at the cursor; true when its entry was chosen.
    static bool RunDeleteMenu(const QString& entry);

    int hit_kind_ = kHitNone;
    TrackState* state_;
    TrackScaleYAxis* y_axis_;
    ScaledXAxis* x_axis_;
    int top_ = 0;
    int bottom_ = 0;
    int hit_index_ = -1;
    QList<QRect> hit_rects_;
    bool pressed_ = false;
    double press_x_ = -1.0;
    int press_pos_ = -1;
};

}  // namespace zerlin
