#pragma once
#include "view/track/control/control_op.h"

namespace zerlin {

class BeatAreaOp;
class MarkAreaOp;
class TempoAreaOp;
class ToneAreaOp;

/// The scene side of the song lanes: stacks the shown lanes from the settings and hands them the
/// scene's painting and mouse events. A QObject child of the track scene; GUI thread only.
class ControlAreaOp final : public ControlOp {
    Q_OBJECT
public:
    ControlAreaOp(TrackState* state, QObject* scene);

    /// Reads the open flag and the four lane settings and gives each shown lane its 32-px range.
    void LoadLaneVisibility();

    void Paint(QPainter* painter, const QRectF& rect) override;
    void MousePress(QGraphicsSceneMouseEvent* event) override;
    void MouseMove(QGraphicsSceneMouseEvent* event) override;
    void MouseRelease(QGraphicsSceneMouseEvent* event) override;
    void MouseDoubleClick(QGraphicsSceneMouseEvent* event) override;

    bool is_open() const { return open_; }
    MarkAreaOp* mark_lane() const { return mark_; }
    TempoAreaOp* tempo_lane() const { return tempo_; }
    BeatAreaOp* beat_lane() const { return beat_; }
    ToneAreaOp* tone_lane() const { return tone_; }

private:
    /// The shown lanes in the order they take events and paint: marker, key, time signature, tempo.
    QList<ControlOp*> ShownLanes() const;
    /// Nothing while the area is closed or the transport plays.
    void Forward(void (ControlOp::*handler)(QGraphicsSceneMouseEvent*), QGraphicsSceneMouseEvent* event);

    MarkAreaOp* mark_;
    TempoAreaOp* tempo_;
    BeatAreaOp* beat_;
    ToneAreaOp* tone_;
    bool open_ = false;
    bool mark_shown_ = true;
    bool tempo_shown_ = true;
    bool beat_shown_ = true;
    bool tone_shown_ = true;
};

}  // namespace zerlin
