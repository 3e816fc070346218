/*
 * Supplies the time-signature side of a point lane: the overrides translate between ticks, bar
 * indexes and list indexes for the base class, and the rest edits values. A value edit runs from
 * the menu or the custom dialog into SetBeat, which finds the point again before changing it.
 * Changes made here follow one order: BeginEdit, the change inside LockedEdit, then CommitEdit.
 */
#include "view/track/control/beat_area_op.h"

#include <QCursor>
#include <algorithm>
#include <QGraphicsSceneMouseEvent>
#include <QStringList>

#include "audio/audio_control.h"
#include "common/app_constants.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/dialog/time_signature_setting_dialog.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/locked_edit.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/zl_toast.h"
#include "works/bean/beat.h"
#include "works/bean/work.h"

namespace zerlin {

BeatAreaOp::BeatAreaOp(TrackState* state, QObject* parent) : PointLaneOp(state, parent) {
    connect(state, &TrackState::SnInsertBeat, this, &BeatAreaOp::InsertAtPlayPosition);
}

void BeatAreaOp::BeginEdit() { edit_.Begin(document()); }

void BeatAreaOp::CommitEdit() { edit_.Commit(document()); }

void BeatAreaOp::InsertAtPlayPosition() {
    const auto work = document().work();
    if (!work) {
        return;
    }
    BeginEdit();
    // A signature belongs to a whole bar, so a play position in the middle of a bar is reduced to
    // that bar's index.
    const int bar = work->GetBarIndexByTick(AudioControl::GetInstance()->GetPosTick());
    ModelProvider* settings = ModelProvider::GetInstance();
    const int numerator = settings->GetSettingInt("preferences", "preferences_beat_x", 4);
    const int denominator = settings->GetSettingInt("preferences", "preferences_beat_y", 4);
    // A false result is taken to mean the bar already has a signature: the toast appears and
    // nothing is committed.
    if (LockedEdit(document(), [&] { return work->AddBeat(bar, numerator, denominator); })) {
        CommitEdit();
    } else {
        ZLToast::GetInstance()->ShowToast(1, tr("相同位置已存在拍号"));
    }
}

void BeatAreaOp::ShowBeatMenu() {
    const auto work = document().work();
    // Reads hit_index_ once, now. The handlers below capture the shared pointer instead, which
    // keeps the point alive and still names it if indexes shift while the menu is open.
    const std::shared_ptr<Beat> beat = work ? work->GetBeat(hit_index_) : nullptr;
    if (!beat) {
        return;
    }
    auto* menu = new MenuSetBeat(nullptr, ValueText(*work, hit_index_), work.get());
    connect(menu, &MenuSetBeat::SelectBeat, this, [this, beat](const QString& text) { SelectBeat(beat, text); });
    connect(menu, &MenuSetBeat::StartCustom, this, [this, beat] { OpenCustomDialog(beat); });
    menu->move(QCursor::pos());
    menu->show();
}

void BeatAreaOp::SelectBeat(const std::shared_ptr<Beat>& beat, const QString& text) {
    const QStringList parts = text.split('/');
    const TimeSignatureInput input =
        NormalizeTimeSignature(parts.value(0).toInt(), parts.value(1).toInt());
    if (input.denominator_replaced) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kSuccess, tr(kBeatUnitToast));  // a correction: the edit applies with 4
    }
    SetBeat(beat, input.numerator, input.denominator);
}

void BeatAreaOp::OpenCustomDialog(const std::shared_ptr<Beat>& beat) {
    auto* dialog = new TimeSignatureSettingDialog(state_->GetView());
    connect(dialog, &QDialog::accepted, this,
            [this, beat, dialog] { ApplyCustomBeat(beat, dialog->GetBeatX(), dialog->GetBeatY()); });
    // open() returns at once, so the numbers are read in the accepted handler; dismissing the
    // dialog changes nothing.
    dialog->open();
}

// Passes the numbers on as they are, without the normalising step SelectBeat uses.
void BeatAreaOp::ApplyCustomBeat(const std::shared_ptr<Beat>& beat, int numerator, int denominator) {
    SetBeat(beat, numerator, denominator);
}

void BeatAreaOp::SetBeat(const std::shared_ptr<Beat>& beat, int numerator, int denominator) {
    const auto work = document().work();
    // Looks the index up afresh: a point at index 2 when the menu opened is at 1 if an earlier one
    // has since been deleted.
    const int index = work ? work->GetBeatIndex(beat) : -1;
    if (index < 0) {
        return;  // undone or deleted while the menu was open
    }
    // Recorded here rather than at the click: the menu stays open while other edits may happen.
    BeginEdit();
    LockedEdit(document(), [&] { work->ModifyBeat(index, numerator, denominator); });
    CommitEdit();
}

int BeatAreaOp::PointCount(const Work& work) const { return work.GetBeatCount(); }

int BeatAreaOp::StartTick(const Work& work, int index) const { return work.GetBeatStartTick(work.GetBeat(index)); }

// The position is a bar index, while StartTick gives ticks. The index must name an existing
// signature, as the point is dereferenced directly.
int BeatAreaOp::Position(const Work& work, int index) const { return work.GetBeat(index)->pos(); }

QString BeatAreaOp::ValueText(const Work& work, int index) const {
    const std::shared_ptr<Beat> beat = work.GetBeat(index);
    return QStringLiteral("%1/%2").arg(beat->numerator()).arg(beat->denominator());
}

// Dragging left of the song's start gives a negative tick, which is held at 0 and so lands on the
// first bar.
int BeatAreaOp::DragTarget(const Work& work, int tick) const { return work.GetBarIndexByTick(std::max(0, tick)); }

int BeatAreaOp::TargetTick(const Work& work, int target) const { return work.GetBarStartTick(target); }

void BeatAreaOp::MovePoint(Work& work, int index, int target) {
    work.GetBeat(index)->set_pos(target);
    // The list has to follow bar order again after a move, which can change the point's index:
    // with points at bars 0, 4 and 8, moving index 1 to bar 10 leaves it at index 2.
    work.SortBeats();
}

void BeatAreaOp::RemovePoint(Work& work, int index) { work.RemoveBeat(index); }

void BeatAreaOp::OpenValueEditor(QGraphicsSceneMouseEvent* event) {
    // Accepting keeps the event from going on to items below. The menu then works on hit_index_,
    // which must already be set.
    event->accept();
    ShowBeatMenu();
}

QString BeatAreaOp::StartPointToast() const { return tr("无法操作起始位置拍号"); }

QString BeatAreaOp::DeleteEntry() const { return tr("删除拍号"); }

}  // namespace zerlin
