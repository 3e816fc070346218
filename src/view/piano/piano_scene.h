#pragma once
#include <memory>

#include "view/editor/zl_graphics_scene.h"

class QGraphicsSceneMouseEvent;

namespace zerlin {

class Document;
class Note;
class PianoScaleYAxis;
class PianoState;
class PianoWidget;
class PitchLineEditor;
class SingNoteItem;

/// The scene of the piano roll: 128 pitch rows, octave lines, reference lines for the notes of
/// the other singing patterns, dimming of unsupported keys and of what lies outside the open
/// pattern, and the pen tool. Owned by the piano view; GUI thread only.
class PianoScene final : public ZLGraphicsScene {
    Q_OBJECT
public:
    PianoScene(PianoState* controller, PianoWidget* view);

    double GetSceneHeight() const override;

    /// Whether the tick under scene x lies within the open pattern.
    bool IsInsidePatternX(QPointF scene_pos) const;
    /// Whether the tick under scene x lies before the open pattern's start.
    bool IsBeforePatternX(QPointF scene_pos) const;
    /// Phoneme mode and the topmost item at the event is a note whose consonant start (its start
    /// without a consonant) lies within 4 px.
    bool IsNearConsonantEdge(const QGraphicsSceneMouseEvent* event) const;
    /// Drops a pen stroke in progress without adding its note (its item goes with the scene), and
    /// a pitch stroke without recording it.
    void CancelDrawing();
    bool is_drawing() const { return drawing_; }
    PitchLineEditor* pitch_line_editor() const { return pitch_editor_; }

    /// The grid step at an absolute tick: a beat in the arrangement, the snap step here.
    static int GridTicksAt(const Document& document, const ScaledXAxis* scale_x, int tick);
    /// Truncated tick of a scene x; snapped unless Ctrl is held or the work's snap is off.
    static int SceneXToTick(const Document& document, const ScaledXAxis* scale_x, double x);
    /// The tick a dragged end reaches at a scene x: the nearest grid line, on the same terms.
    static int SceneXToEndTick(const ScaledXAxis* scale_x, double x);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    /// In lyric edit mode a press belongs to lyric entry; true when it took it.
    bool LyricEntryPress(QGraphicsSceneMouseEvent* event);
    void drawBackground(QPainter* painter, const QRectF& exposed) override;
    void drawForeground(QPainter* painter, const QRectF& exposed) override;

private:
    void StartPenStroke(QPointF scene_pos);
    /// One undo step adding the drawn note, lengthening the pattern first when the note lies
    /// outside it; false (with a toast) when the work cannot hold the longer pattern.
    bool PushDrawnNote(const std::shared_ptr<Note>& note);
    void DrawReferenceNotes(QPainter* painter, const QRectF& exposed) const;

    PianoState* controller_;
    PianoScaleYAxis* scale_y_;
    bool drawing_ = false;
    SingNoteItem* drawn_item_ = nullptr;
    bool forwarding_ = false;
    PitchLineEditor* pitch_editor_ = nullptr;
};

}  // namespace zerlin
