#pragma once
#include <QList>
#include <QObject>
#include <QPointF>

#include <memory>

class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QPainter;
class QRectF;

namespace zerlin {

class AnchorLayer;
class BrushLayer;
class PianoScaleYAxis;
class PianoScene;
class PianoState;
class ScaledXAxis;
class SingPattern;
class VibratoLayer;

/// Tools of the pitch area of MenuEditObj.
enum PitchTool { kPitchPen = 1, kPitchEraser = 2, kPitchAnchor = 5, kPitchVibrato = 6, kPitchBrush = 8 };

/// Whether the open pattern may be edited now: not while its range changed and the engine
/// refuses edits (a rendering reply is pending).
bool CanEditPitch(const PianoState& owner);
/// After a pitch edit: restart playback so the new pitch is rendered, else ask for parameters.
void RequestPitchRendering();

/// In pitch mode, paints the predicted (grey) and drawn (white) pitch of the open pattern over
/// the notes and turns pen and eraser strokes into edits of its pitch curve; the anchor, vibrato
/// and brush tools go to the layers it owns. Created by the piano scene; GUI thread only.
class PitchLineEditor final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPitchArea = 2;

    PitchLineEditor(PianoState* owner, QGraphicsScene* scene);

    void DrawForeground(QPainter* painter, const QRectF& exposed);
    void MousePress(QGraphicsSceneMouseEvent* event);
    void MouseMove(QGraphicsSceneMouseEvent* event);
    void MouseRelease(QGraphicsSceneMouseEvent* event);
    /// Ends a pen or eraser stroke without recording it, putting back what it drew; the roll
    /// calls it when it opens another pattern mid-stroke.
    void CancelStroke();

    int tool() const { return tool_; }
    AnchorLayer* anchor_layer() const { return anchor_layer_; }
    VibratoLayer* vibrato_layer() const { return vibrato_layer_; }
    BrushLayer* brush_layer() const { return brush_layer_; }

private:
    /// Pattern-relative tick of a scene x (truncated, not clamped).
    int TickAt(double x) const;
    void MoveStroke(QPointF pos);
    void ReleaseStroke();
    void PaintRows(QPainter* painter, const QList<float>& rows, int left) const;

    bool pressed_ = false;
    QPointF last_position_;
    QList<float> rendered_rows_;
    QList<float> edited_rows_;
    ScaledXAxis* time_axis_;
    PianoScaleYAxis* pitch_axis_;
    PianoScene* scene_;
    PianoState* owner_;
    // The pattern the stroke draws on, which stays its target whatever the roll opens meanwhile.
    std::shared_ptr<SingPattern> stroke_pattern_;
    QList<float> press_curve_;
    int press_tick_ = 0;
    int release_tick_ = 0;
    // Extent of every tick the stroke wrote, which can reach past press and release.
    int touched_min_ = 0;
    int touched_max_ = 0;
    QList<float> new_values_;
    QList<float> old_values_;
    int tool_ = kPitchPen;
    AnchorLayer* anchor_layer_;
    VibratoLayer* vibrato_layer_;
    BrushLayer* brush_layer_;
};

}  // namespace zerlin
