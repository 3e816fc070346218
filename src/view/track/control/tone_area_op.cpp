/*
 * Supplies the key-signature parts of a point lane, plus the menu that changes a key. A key
 * signature's position is a bar index, not a tick, so the hooks convert between the two:
 * DragTarget turns a tick into a bar, and StartTick and TargetTick turn a bar into its first tick.
 * The menu does not block, so its choice comes back later through SetTone, which looks the point
 * up again before editing.
 */
#include "view/track/control/tone_area_op.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>

#include "audio/audio_control.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/track/track_state.h"
#include "view/widget/locked_edit.h"
#include "view/widget/menu_set_tone.h"
#include "view/widget/zl_toast.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Matches by identity alone, so a point replaced by an equal copy counts as gone.
int IndexOf(const Work& work, const std::shared_ptr<Tone>& tone) {
    for (int i = 0; i < work.GetToneCount(); ++i) {
        if (work.GetTone(i) == tone) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ToneAreaOp::ToneAreaOp(TrackState* state, QObject* parent) : PointLaneOp(state, parent) {
    connect(state, &TrackState::SnInsertTone, this, &ToneAreaOp::InsertAtPlayPosition);
}

void ToneAreaOp::BeginEdit() { edit_.Begin(document()); }

void ToneAreaOp::CommitEdit() { edit_.Commit(document()); }

void ToneAreaOp::InsertAtPlayPosition() {
    const auto work = document().work();
    if (!work) {
        return;
    }
    BeginEdit();
    // The bar is the position, so two insertions anywhere within the same bar collide and the
    // second one ends in the toast.
    const int bar = work->GetBarIndexByTick(AudioControl::GetInstance()->GetPosTick());
    const QString key =
        ModelProvider::GetInstance()->GetSettingString("preferences", "preferences_tone", QStringLiteral("-"));
    if (LockedEdit(document(), [&] { return work->AddTone(bar, key); })) {
        CommitEdit();
    } else {
        ZLToast::GetInstance()->ShowToast(1, tr("相同位置已存在调号"));
    }
}

void ToneAreaOp::ShowToneMenu() {
    const auto work = document().work();
    const std::shared_ptr<Tone> tone = work ? work->GetTone(hit_index_) : nullptr;
    if (!tone) {
        return;
    }
    auto* menu = new MenuSetTone(nullptr, tone->tone(), work.get());
    // The lambda shares ownership of the key signature, so the pointer stays valid while the menu
    // is open, even if the song drops the point.
    connect(menu, &MenuSetTone::SetTone, this, [this, tone](const QString& text) { SetTone(tone, text); });
    menu->move(QCursor::pos());
    menu->show();
}

void ToneAreaOp::SetTone(const std::shared_ptr<Tone>& tone, const QString& text) {
    const auto work = document().work();
    const int index = work ? IndexOf(*work, tone) : -1;
    if (index < 0) {
        return;  // undone or deleted while the menu was open
    }
    // Recorded here rather than at the click: the menu stays open while other edits may happen.
    BeginEdit();
    LockedEdit(document(), [&] { work->ModifyTone(index, text); });
    CommitEdit();
}

int ToneAreaOp::PointCount(const Work& work) const { return work.GetToneCount(); }

int ToneAreaOp::StartTick(const Work& work, int index) const { return work.GetBarStartTick(work.GetTone(index)->pos()); }

int ToneAreaOp::Position(const Work& work, int index) const { return work.GetTone(index)->pos(); }

QString ToneAreaOp::ValueText(const Work& work, int index) const { return work.GetTone(index)->tone(); }

// If one bar starts at tick 1920 and the next at 3840, a drag to 2500 gives the first of them, and
// TargetTick places it at 1920. Negative ticks count as 0.
int ToneAreaOp::DragTarget(const Work& work, int tick) const { return work.GetBarIndexByTick(std::max(0, tick)); }

int ToneAreaOp::TargetTick(const Work& work, int target) const { return work.GetBarStartTick(target); }

void ToneAreaOp::MovePoint(Work& work, int index, int target) {
    work.GetTone(index)->set_pos(target);
    // Restores bar order after the move, which may give the point a new index.
    work.SortTones();
}

void ToneAreaOp::RemovePoint(Work& work, int index) { work.RemoveTone(index); }

void ToneAreaOp::OpenValueEditor(QGraphicsSceneMouseEvent* event) {
    event->accept();
    ShowToneMenu();
}

QString ToneAreaOp::StartPointToast() const { return tr("无法操作起始位置调号"); }

QString ToneAreaOp::DeleteEntry() const { return tr("删除调号"); }

}  // namespace zerlin
