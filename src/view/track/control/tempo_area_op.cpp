/*
 * Supplies the tempo-specific parts of a point lane: how to count, place, label, move and remove
 * tempo points. PointLaneOp is the base that declares these hooks, while inserting a point and
 * asking for a BPM are handled here. Positions are plain ticks throughout, so a drag target and
 * the tick it stands for are the same number.
 */
#include "view/track/control/tempo_area_op.h"

#include "audio/audio_control.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/dialog/bpm_setting_dialog.h"
#include "view/editor/scaled_x_axis.h"
#include "view/track/track_state.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_toast.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

TempoAreaOp::TempoAreaOp(TrackState* state, QObject* parent) : PointLaneOp(state, parent) {
    connect(state, &TrackState::SnInsertTempo, this, &TempoAreaOp::InsertAtPlayPosition);
}

void TempoAreaOp::BeginEdit() { edit_.Begin(document()); }

void TempoAreaOp::CommitEdit() { edit_.Commit(document()); }

void TempoAreaOp::InsertAtPlayPosition() {
    const auto work = document().work();
    if (!work) {
        return;
    }
    BeginEdit();
    const int tick = x_axis_->SnapTick(AudioControl::GetInstance()->GetPosTick(), false);
    const auto bpm = static_cast<float>(ModelProvider::GetInstance()->GetSettingDouble("preferences", "preferences_bpm", 120));
    // AddTempo refuses a tick that already has a tempo point. Nothing is committed then, and the
    // user gets a toast.
    if (LockedEdit(document(), [&] { return work->AddTempo(tick, bpm); })) {
        CommitEdit();
    } else {
        ZLToast::GetInstance()->ShowToast(1, tr("相同位置已存在曲速"));
    }
}

void TempoAreaOp::OpenBpmDialog() {
    // Captured by value, so the accepted handler changes the point that was clicked even if the
    // hit index moves while the dialog is open.
    const int index = hit_index_;
    auto* dialog = new BPMSettingDialog(nullptr);
    // The dialog deletes itself on close: read it while the accepted signal runs.
    connect(dialog, &QDialog::accepted, this, [this, dialog, index] {
        const auto work = document().work();
        if (work && LockedEdit(document(), [&] { return work->ModifyTempo(index, dialog->GetBpm()); })) {
            CommitEdit();
        }
    });
    dialog->exec();
}

int TempoAreaOp::PointCount(const Work& work) const { return work.GetTempoCount(); }

int TempoAreaOp::StartTick(const Work& work, int index) const { return work.GetTempo(index)->pos(); }

int TempoAreaOp::Position(const Work& work, int index) const { return work.GetTempo(index)->pos(); }

QString TempoAreaOp::ValueText(const Work& work, int index) const {
    // One decimal place: 120 reads "120.0" and 98.46 reads "98.5".
    return QString::number(work.GetTempo(index)->bpm(), 'f', 1);
}

int TempoAreaOp::DragTarget(const Work& /*work*/, int tick) const { return x_axis_->SnapTick(tick, false); }

int TempoAreaOp::TargetTick(const Work& /*work*/, int target) const { return target; }

void TempoAreaOp::MovePoint(Work& work, int index, int target) {
    // Sorting can change the point's index: with points at 0, 480 and 960, moving index 1 to 1440
    // makes it index 2. Do not reuse the old index afterwards.
    work.GetTempo(index)->set_pos(target);
    work.SortTempos();
}

void TempoAreaOp::RemovePoint(Work& work, int index) { work.RemoveTempo(index); }

void TempoAreaOp::OpenValueEditor(QGraphicsSceneMouseEvent* /*event*/) { OpenBpmDialog(); }

QString TempoAreaOp::StartPointToast() const { return tr("无法操作起始位置曲速"); }

QString TempoAreaOp::DeleteEntry() const { return tr("删除曲速"); }

}  // namespace zerlin
