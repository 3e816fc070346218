#pragma once
#include <QListWidget>

#include <memory>

class QDropEvent;

namespace zerlin {

class ControlArea;
class SingerHeadItem;
class Track;
class TrackScaleYAxis;
class TrackState;

/// The track header list: the song-lane headers as row 0, one header row per track of the open
/// work, then a spacer row. It never scrolls by itself (it follows the track view), hands wheel
/// turns to the track view and reorders tracks by dragging one header row onto another. GUI
/// thread only.
class TrackSingerList : public QListWidget {
    Q_OBJECT
public:
    TrackSingerList(TrackState* state, QWidget* parent);

    /// Work track index under a track drag, -1 for none; -1 also clears every row's hint.
    void SetDropIndex(int index);
    int drop_index() const { return drop_index_; }
    bool drop_above() const { return drop_above_; }
    ControlArea* control_area() const { return control_area_; }
    /// The header rows in list order.
    QList<SingerHeadItem*> HeadItems() const;

public slots:
    void SyncTracks();
    void UpdateHeight();
    void ChangedItemIndex(int before, int after);
    void AddItem(int index, std::shared_ptr<Track> track);
    void RemoveItem(int index, std::shared_ptr<Track> track);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    /// The widget a drop comes from; null for a drag from another application.
    virtual QObject* DropSource(const QDropEvent* event) const;

private:
    void InsertRow(int row, QWidget* widget);
    void ShowNewTrackMenu();
    bool IsOwnRow(const QObject* source) const;
    int TrackHeight() const;

    TrackState* state_;
    TrackScaleYAxis* track_height_scale_;
    ControlArea* control_area_ = nullptr;
    int drop_index_ = -1;
    bool drop_above_ = false;
};

}  // namespace zerlin
