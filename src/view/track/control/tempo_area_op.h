#pragma once
#include "view/track/control/internal/pending_song_edit.h"
#include "view/track/control/internal/point_lane_op.h"
#include "edit/command/song_tempo_edit_command.h"

namespace zerlin {

/// The tempo lane: one band per tempo point, labelled with its BPM; the value zone opens the tempo
/// dialog. Each edit is one tempo command. Owned by the control area; GUI thread only.
class TempoAreaOp final : public PointLaneOp {
    Q_OBJECT
public:
    TempoAreaOp(TrackState* state, QObject* parent);

    void BeginEdit() override;
    void CommitEdit() override;
    /// A point with the preferred BPM at the snapped play position.
    void InsertAtPlayPosition() override;
    /// Asks for a BPM for the point at the hit index, modally.
    void OpenBpmDialog();

protected:
    int PointCount(const Work& work) const override;
    int StartTick(const Work& work, int index) const override;
    int Position(const Work& work, int index) const override;
    QString ValueText(const Work& work, int index) const override;
    int DragTarget(const Work& work, int tick) const override;
    int TargetTick(const Work& work, int target) const override;
    void MovePoint(Work& work, int index, int target) override;
    void RemovePoint(Work& work, int index) override;
    void OpenValueEditor(QGraphicsSceneMouseEvent* event) override;
    QString StartPointToast() const override;
    QString DeleteEntry() const override;

private:
    PendingSongEdit<SongTempoEditCommand, &SongTempoEditCommand::RecordTempos> edit_;
};

}  // namespace zerlin
