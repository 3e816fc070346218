#pragma once
#include <QObject>
#include <QPointF>

class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QPainter;
class QRectF;

namespace zerlin {

class PianoState;

/// The brush tool: a horizontal sweep that turns the predicted pitch into drawn pitch on every
/// tick of the swept stretch that has no drawn pitch yet, as one undo step. Owned by the pitch
/// line editor; GUI thread only.
class BrushLayer final : public QObject {
    Q_OBJECT
public:
    BrushLayer(QGraphicsScene* scene, PianoState* owner);

    void Press(QGraphicsSceneMouseEvent* event);
    void Move(QGraphicsSceneMouseEvent* event);
    void Release(QGraphicsSceneMouseEvent* event);
    /// The swept band over the exposed rect's height, with the painter's current pen.
    void Paint(QPainter* painter, const QRectF& exposed) const;

private:
    PianoState* owner_;
    QGraphicsScene* scene_;
    QPointF press_position_;
    QPointF paint_press_position_;
    QPointF current_position_;
    bool pressed_ = false;
};

}  // namespace zerlin
