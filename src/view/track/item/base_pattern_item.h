#pragma once
#include <QGraphicsItem>
#include <QPointF>
#include <QString>

#include <memory>

class QUndoCommand;

namespace zerlin {

class Pattern;
class PatternMoveOp;
class PatternResizeOp;
class Track;
class TrackState;

/// One pattern on the arrangement's time line. Edits are kept as pending values (BeginEdit) and
/// become undo commands only in CommitEdit; while editing, the geometry getters answer the pending
/// values. Created and deleted by TrackState; GUI thread only.
class BasePatternItem : public QGraphicsItem {
public:
    BasePatternItem(TrackState* state, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                    QGraphicsItem* parent = nullptr);
    ~BasePatternItem() override;

    const std::shared_ptr<Pattern>& GetPattern() const { return pattern_; }
    const std::shared_ptr<Track>& GetTrack() const { return track_; }

    // Ticks: real position, play offset and play length of the shown window.
    int GetRealPos() const;
    int GetPlayPos() const;
    int GetLength() const;
    int GetStartTick() const;
    int GetEndTick() const { return GetStartTick() + GetLength(); }
    /// The pending track index while editing, else the track's index in the work.
    int GetTrackIndex() const;
    int GetCurrentTrackIndex() const;

    void UpdatePosition();
    void UpdateGeometry();
    QRectF boundingRect() const override;
    /// The frame in the track colour, the content, the name and the muted or misplaced overlay.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// Copies the model into the pending values; a second call while editing changes nothing.
    void BeginEdit();
    bool IsEditing() const { return editing_; }
    /// Drops the pending values and the gesture in progress; the item shows the model again.
    void CancelEdit();
    /// Adds to `parent` a command per kind of pending change (kind 0 leaves the parent's text
    /// alone) and ends the edit; a pattern over a track that cannot take it goes back unchanged.
    void CommitEdit(int kind, QUndoCommand* parent);
    /// The pending track exists and is of the item's track's kind (and rap flag for singing tracks).
    bool IsTargetTrackValid() const;

    enum EditState { kIdle = 0, kPressed = 1, kResizingHead = 2, kResizingTail = 3, kMoving = 4 };
    int edit_state() const { return edit_state_; }
    /// The model's real position (ticks) and the scene point at the last left press.
    int press_real_pos() const { return press_real_pos_; }
    QPointF press_point() const { return press_point_; }

    // Pending values, written by the drags and the pattern actions between BeginEdit and CommitEdit.
    void SetPendingRealPos(int tick) { pending_real_pos_ = tick; }
    void SetPendingRealLength(int ticks) { pending_real_length_ = ticks; }
    void SetPendingPlayPos(int ticks) { pending_play_pos_ = ticks < 0 ? 0 : ticks; }
    void SetPendingPlayLength(int ticks) { pending_play_length_ = ticks; }
    void SetPendingTrackIndex(int index) { pending_track_index_ = index; }
    void SetPendingName(const QString& name) { pending_name_ = name; }
    void SetPendingMute(bool mute) { pending_mute_ = mute; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    /// Draws inside `frame` (item coordinates); `silenced` when the pattern or its track is muted.
    virtual void PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option,
                              QWidget* widget, bool silenced) = 0;

    // The model's tick values; audio patterns derive them from their seconds.
    virtual int ModelRealPos() const = 0;
    virtual int ModelPlayPos() const = 0;
    virtual int ModelLength() const = 0;

    TrackState* state() const { return state_; }
    double PixelsPerTick() const;
    int RowHeight() const;

private:
    /// Within 4 px of the left (-1) or right (1) edge at item x, else 0.
    int EdgeAt(double x) const;

    int edit_state_ = kIdle;
    int press_real_pos_ = 0;
    QPointF press_point_;
    bool editing_ = false;
    int pending_real_pos_ = 0;
    int pending_real_length_ = 0;
    int pending_play_pos_ = 0;
    int pending_play_length_ = 0;
    int pending_track_index_ = 0;
    QString pending_name_;
    bool pending_mute_ = false;
    TrackState* state_;
    std::shared_ptr<Track> track_;
    std::shared_ptr<Pattern> pattern_;
    PatternMoveOp* move_op_;
    PatternResizeOp* resize_op_;
};

}  // namespace zerlin
