#pragma once
#include <QGraphicsItem>
#include <QString>

#include <memory>

class QUndoCommand;

namespace zerlin {

class Pattern;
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
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// Copies the model into the pending values; a second call while editing changes nothing.
    void BeginEdit();
    bool IsEditing() const { return editing_; }
    /// Adds to `parent` a command per kind of pending change (kind 0 leaves the parent's text
    /// alone) and ends the edit; a pattern over a track that cannot take it goes back unchanged.
    void CommitEdit(int kind, QUndoCommand* parent);
    /// The pending track exists and is of the item's track's kind (and rap flag for singing tracks).
    bool IsTargetTrackValid() const;

    // Pending values, written by the drags and the pattern actions between BeginEdit and CommitEdit.
    void SetPendingRealPos(int tick) { pending_real_pos_ = tick; }
    void SetPendingRealLength(int ticks) { pending_real_length_ = ticks; }
    void SetPendingPlayPos(int ticks) { pending_play_pos_ = ticks < 0 ? 0 : ticks; }
    void SetPendingPlayLength(int ticks) { pending_play_length_ = ticks; }
    void SetPendingTrackIndex(int index) { pending_track_index_ = index; }
    void SetPendingName(const QString& name) { pending_name_ = name; }
    void SetPendingMute(bool mute) { pending_mute_ = mute; }

protected:
    // The model's tick values; audio patterns derive them from their seconds.
    virtual int ModelRealPos() const = 0;
    virtual int ModelPlayPos() const = 0;
    virtual int ModelLength() const = 0;

    TrackState* state() const { return state_; }
    double PixelsPerTick() const;
    int RowHeight() const;

private:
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
};

}  // namespace zerlin
