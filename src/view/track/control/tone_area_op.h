#pragma once
#include <memory>

#include "view/track/control/internal/pending_song_edit.h"
#include "view/track/control/internal/point_lane_op.h"
#include "edit/command/song_tone_edit_command.h"

namespace zerlin {

class Tone;

/// The key lane: one band per key signature from its bar to the next, labelled with the key; the
/// value zone opens the key menu. Each edit is one key command. Owned by the control area; GUI
/// thread only.
class ToneAreaOp final : public PointLaneOp {
    Q_OBJECT
public:
    ToneAreaOp(TrackState* state, QObject* parent);

    void BeginEdit() override;
    void CommitEdit() override;
    /// A key signature with the preferred key at the bar of the play position.
    void InsertAtPlayPosition() override;
    /// The key menu for the point at the hit index; it edits that point even if the list changes.
    void ShowToneMenu();
    /// One step that gives the point this key text; nothing when the point left the list.
    void SetTone(const std::shared_ptr<Tone>& tone, const QString& text);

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
    PendingSongEdit<SongToneEditCommand, &SongToneEditCommand::RecordTones> edit_;
};

}  // namespace zerlin
