#pragma once
#include <QString>
#include <QStringList>

#include "view/editor/zl_graphics_scene.h"

namespace zerlin {

class ControlAreaOp;
class TrackState;

/// The arrangement's scene: one row per track of the current work below the song-lane band, one
/// item per pattern, the selected tracks' highlight, dropped files with their hints, and clicks on
/// empty track area. Created by the track view; GUI thread only.
class TrackScene final : public ZLGraphicsScene {
    Q_OBJECT
public:
    /// Kinds of a drag in progress.
    enum DropKind { kDropAudio = 0, kDropMidi = 1, kDropProject = 2, kDropNone = 3 };

    TrackScene(TrackState* state, QObject* parent);
    ~TrackScene() override;

    double GetSceneHeight() const override;

    /// The row of a scene y, truncated toward zero (negative above the first row).
    int RowAt(double scene_y) const;
    int drop_kind() const { return drop_kind_; }
    int drop_tick() const { return drop_tick_; }
    int drop_row() const { return drop_row_; }
    ControlAreaOp* control_area() const { return control_area_; }
    /// The hint drawn for the drag in progress; empty without one.
    QString DropHint() const;

    /// The suffix lists of the accepted files, lower case.
    static const QStringList& AudioSuffixes();
    static const QStringList& MidiSuffixes();
    static const QStringList& ProjectSuffixes();

public slots:
    /// Grows the work to `tick` + three 4/4 bars when it is shorter than `tick`.
    void ExpandWorksDurationWhenNeed(int tick);
    void UpdateSelectTracks();
    void SelectPatternToPiano();

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    int RowHeight() const;
    double ControlAreaTop() const;
    int TrackCount() const;
    bool InLaneBand(double scene_y) const;
    void UpdateDropPosition(const QPointF& scene_pos);
    void ShowEmptyTrackMenu(const QGraphicsSceneMouseEvent* event);

    TrackState* state_;
    ControlAreaOp* control_area_ = nullptr;
    int drop_kind_ = kDropNone;
    QString drop_file_;
    QStringList drop_files_;
    int drop_tick_ = 0;
    int drop_row_ = 0;
    bool drop_is_beat_ = false;
    bool drop_is_flow_ = false;
    float drop_bpm_ = 120.0f;
    QString drop_title_;
};

}  // namespace zerlin
