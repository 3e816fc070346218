#pragma once
#include <QGraphicsItem>
#include <QString>

#include <memory>

#include "audio/render_progress.h"
#include "view/piano/note_drag_op.h"

class QUndoCommand;

namespace zerlin {

class Note;
class PianoState;
class TextEditItem;
class ToneEditItem;

/// The graphics item of one note of the open pattern. Shows the note, or while it is being
/// edited the pending values, so that drags and other edits preview their result until one
/// undo command commits them. Owned by the piano scene; GUI thread only.
class SingNoteItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    static constexpr double kRenderMarkHeight = 4.0;
    enum DragMode { kIdle = 0, kPressed = 1, kLeftEdge = 2, kRightEdge = 3, kConsonant = 4, kBreath = 5, kMove = 6 };

    SingNoteItem(PianoState* controller, std::shared_ptr<Note> note);

    int type() const override { return Type; }
    const std::shared_ptr<Note>& GetNote() const { return note_; }
    PianoState* controller() const { return controller_; }

    // ==== Lyric, pinyin and tone rows (children)
    TextEditItem* lyric_item() const { return lyric_item_; }
    TextEditItem* pinyin_item() const { return pinyin_item_; }
    /// Null unless the track is a rap track and the pattern has a rap type.
    ToneEditItem* tone_item() const { return tone_item_; }
    /// Pinyin row and tone item show exactly in lyric edit mode; texts and places follow.
    void ApplyLyricEditMode(bool on);

    // ==== Effective values: pending while editing, else the note's
    int EffectiveStart() const;
    int EffectiveLength() const;
    int EffectiveEnd() const { return EffectiveStart() + EffectiveLength(); }
    /// The tonic in a rap-type-1 pattern, so rap notes sit on their key signature's row.
    int EffectiveKey() const;
    QString EffectiveLyric() const;
    QString EffectivePronunciation() const;
    int EffectiveConsonantLen() const;
    int EffectiveSpLen() const;
    int EffectiveTone() const;

    // ==== Editing
    /// Copies the note into the pending values unless already editing.
    void BeginEdit();
    /// Adds a child command of `parent` for each pending value that differs and leaves editing.
    void CommitEdit(bool with_text, QUndoCommand* parent);
    bool IsEditing() const { return editing_; }
    /// Clamped to 0 and above.
    void SetPendingStart(int tick);
    void SetPendingLength(int ticks) { pending_length_ = ticks; }
    void SetPendingKey(int key) { pending_key_ = key; }
    void SetPendingLyric(const QString& lyric, const QString& pronunciation);
    void SetPendingConsonantLen(int ticks) { pending_consonant_len_ = ticks; }
    /// -1 removes the breath.
    void SetPendingSpLen(int ticks) { pending_sp_len_ = ticks; }
    void SetPendingTone(int tone) { pending_tone_ = tone; }
    int pending_key() const { return pending_key_; }

    int drag_mode() const { return drag_mode_; }
    void set_drag_mode(int mode) { drag_mode_ = mode; }
    QPointF press_pos() const { return press_pos_; }
    void set_press_pos(QPointF pos) { press_pos_ = pos; }
    const QString& hover_text() const { return hover_text_; }

    // ==== Geometry in item coordinates; empty when absent
    QRectF NoteRect() const;
    QRectF ConsonantRect() const;
    QRectF ConsonantLineRect() const;
    QRectF ConsonantHandleRect() const;
    QRectF BreathMarkRect() const;
    QRectF BreathHandleRect() const;
    QRectF BreathRect() const;

    void UpdatePosition();
    void RefreshTexts();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// The warning for a check state, empty for a valid or unknown one.
    static QString CheckStateText(int state);
    /// The history text of a drag or key move that changed these of the note's start, length, key.
    static QString GeometryChangeText(bool start, bool length, bool key);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    bool IsCurrentNote() const;
    void CreateChildItems();
    void PaintBreathMark(QPainter* painter) const;
    /// The least advanced fragment the note is sung in; kNone before its pattern was first split.
    RenderProgress::State RenderState(QString* reason) const;
    /// A bar along the note's foot in the colour of its rendering state; a failed note is also
    /// tinted red.
    void PaintRenderMark(QPainter* painter, const QRectF& note_rect) const;
    /// The hover text names the state and, for a failure, its cause.
    void RefreshRenderTip();
    void RepaintViewport() const;
    /// Picks the drag mode once the press position and pointer tell which part is dragged.
    void DecideDragMode(QPointF scene_pos);

    int drag_mode_ = kIdle;
    bool editing_ = false;
    int pending_start_ = 0;
    int pending_length_ = 0;
    int pending_key_ = 0;
    QString pending_lyric_;
    QString pending_pronunciation_;
    int pending_consonant_len_ = 0;
    int pending_sp_len_ = 0;
    int pending_tone_ = 0;
    QPointF press_pos_;
    QString hover_text_;
    PianoState* controller_;
    std::shared_ptr<Note> note_;
    NoteDragOp move_op_;
    NoteDragOp edge_op_;
    TextEditItem* lyric_item_ = nullptr;
    TextEditItem* pinyin_item_ = nullptr;
    ToneEditItem* tone_item_ = nullptr;
};

}  // namespace zerlin
