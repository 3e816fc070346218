#pragma once
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRect>

#include <memory>

#include "view/piano/params/anchor_data.h"

class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QPainter;
class QPainterPath;

namespace zerlin {

class PianoScaleYAxis;
class PianoState;
class ScaledXAxis;

/// The anchor tool: control points (tick and pitch) over the pitch line with a smooth curve through them, and a
/// box with apply and cancel buttons. Every gesture is one undo step; applying writes the curve
/// into the pattern's pitch curve. Owned by the pitch line editor; GUI thread only.
class AnchorLayer final : public QObject {
    Q_OBJECT
public:
    AnchorLayer(QGraphicsScene* scene, PianoState* owner, ScaledXAxis* time_axis, PianoScaleYAxis* pitch_axis);

    void Press(QGraphicsSceneMouseEvent* event);
    void Move(QGraphicsSceneMouseEvent* event);
    void Release(QGraphicsSceneMouseEvent* event);
    void Paint(QPainter* painter);
    void Clear();

    /// Writes the pitch of `path` into `curve` for the pattern ticks [start, end]: for each tick
    /// the path is sampled forward from the last sample (steps of 0.001 of its length) until the
    /// sample's tick reaches or passes it; pitches outside (0, 127) are not written. `px` and
    /// `row` are the scene pixels per tick and per semitone.
    static void SampleCurve(const QPainterPath& path, double px, double row, int real_pos, int start, int end,
                            QList<float>& curve);

    bool IsOnAnchor(QPointF scene_pos) const { return HitTest(scene_pos) != nullptr; }
    const AnchorData& anchors() const { return anchors_; }
    /// Empty without a point.
    QRect Box() const;
    QRect ApplyButton() const;
    QRect CancelButton() const;

private:
    void Apply();
    void Cancel();
    std::shared_ptr<QPointF> HitTest(QPointF pos) const;
    void Repaint() const;

    bool pressed_ = false;
    bool applied_ = false;
    QPixmap cancel_icon_;
    QPixmap apply_icon_;
    AnchorData anchors_;
    ScaledXAxis* time_axis_;
    PianoScaleYAxis* pitch_axis_;
    QGraphicsScene* scene_;
    PianoState* owner_;
    std::shared_ptr<QPointF> grabbed_;
    AnchorData before_;
    AnchorData after_;
};

}  // namespace zerlin
