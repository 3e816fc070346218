#pragma once
#include <memory>

#include "view/track/control/internal/pending_song_edit.h"
#include "view/track/control/internal/point_lane_op.h"
#include "edit/command/song_beat_edit_command.h"

namespace zerlin {

class Beat;

/// The time-signature lane: one band per signature from its bar to the next, labelled "n/d"; the
/// value zone opens the preset menu. Each edit is one time-signature command. Owned by the control
/// area; GUI thread only.
class BeatAreaOp final : public PointLaneOp {
    Q_OBJECT
public:
    BeatAreaOp(TrackState* state, QObject* parent);

    void BeginEdit() override;
    void CommitEdit() override;
    /// A signature with the preferred values at the bar of the play position.
    void InsertAtPlayPosition() override;
    /// The preset menu for the point at the hit index; it edits that point even if the list changes.
    void ShowBeatMenu();
    /// "n/d" from the menu: numerator clamped to 1..32, an unsupported denominator becomes 4.
    void SelectBeat(const std::shared_ptr<Beat>& beat, const QString& text);
    void OpenCustomDialog(const std::shared_ptr<Beat>& beat);
    void ApplyCustomBeat(const std::shared_ptr<Beat>& beat, int numerator, int denominator);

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
    /// One step that gives the point these values; nothing when it left the list.
    void SetBeat(const std::shared_ptr<Beat>& beat, int numerator, int denominator);

    PendingSongEdit<SongBeatEditCommand, &SongBeatEditCommand::RecordBeats> edit_;
};

}  // namespace zerlin
