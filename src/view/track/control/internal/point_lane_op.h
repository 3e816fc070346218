#pragma once
#include <QString>

#include "view/track/control/control_op.h"

namespace zerlin {

/// What the tempo, time-signature and key lanes share: bands from each point to the next with the
/// value written at their left, hover, drag with a position bubble, a value editor behind the value
/// zone, a delete menu, and a first point that never moves or goes. Each lane says where its points
/// are and how they change. GUI thread only.
class PointLaneOp : public ControlOp {
    Q_OBJECT
public:
    using ControlOp::ControlOp;

    void Paint(QPainter* painter, const QRectF& rect) override;
    void MousePress(QGraphicsSceneMouseEvent* event) override;
    void MouseMove(QGraphicsSceneMouseEvent* event) override;
    void MouseRelease(QGraphicsSceneMouseEvent* event) override;
    void MouseDoubleClick(QGraphicsSceneMouseEvent* event) override;

    /// Drops an unpushed command and records the list as it stands.
    virtual void BeginEdit() = 0;
    /// Pushes the pending command with the list as it stands; nothing without one.
    virtual void CommitEdit() = 0;
    virtual void InsertAtPlayPosition() = 0;

    int target() const { return target_; }

protected:
    virtual int PointCount(const Work& work) const = 0;
    virtual int StartTick(const Work& work, int index) const = 0;
    /// The point's own position: a tick for tempos, a bar index for the others.
    virtual int Position(const Work& work, int index) const = 0;
    virtual QString ValueText(const Work& work, int index) const = 0;
    /// Where a drag that reached `tick` would put the point, as a Position.
    virtual int DragTarget(const Work& work, int tick) const = 0;
    virtual int TargetTick(const Work& work, int target) const = 0;
    /// Moves the point to `target` and sorts the list.
    virtual void MovePoint(Work& work, int index, int target) = 0;
    virtual void RemovePoint(Work& work, int index) = 0;
    /// The value zone was released on the point at the hit index.
    virtual void OpenValueEditor(QGraphicsSceneMouseEvent* event) = 0;
    virtual QString StartPointToast() const = 0;
    virtual QString DeleteEntry() const = 0;

    void ShowDeleteMenu();

    int target_ = -1;
};

}  // namespace zerlin
