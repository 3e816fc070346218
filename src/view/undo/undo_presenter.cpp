/*
 * Ties playback and rendering to moves of the document's history. InitSn subscribes to the settled
 * index and installs the transport gate, and the destructor takes the gate away again.
 */
#include "view/undo/undo_presenter.h"

#include "audio/audio_control.h"
#include "common/log_line.h"
#include "edit/zl_undo_command.h"

namespace zerlin {

UndoPresenter::UndoPresenter(UndoContract::ViewInterface* view, Document& document)
    : view_(view), document_(&document) {}

UndoPresenter::~UndoPresenter() {
    if (document_) {
        document_->SetMoveGate({});
    }
}

bool UndoPresenter::CanMoveStack() {
    return AudioControl::GetInstance()->CanOperate();
}

void UndoPresenter::InitSn() {
    // After the listeners of OccursChanged.
    connect(document_, &Document::IndexSettled, this, &UndoPresenter::OnIndexChanged);
    document_->SetMoveGate(&UndoPresenter::CanMoveStack);
}

void UndoPresenter::OnIndexChanged(int index) {
    // The index counts applied steps: 0 means nothing is applied, and 3 makes command(2) the
    // current one.
    if (index <= 0 || !document_) {
        return;
    }
    const QUndoCommand* current = document_->command(index - 1);
    if (current == nullptr) {
        return;
    }
    // For a grouped step the first child's flags speak for the whole group.
    const QUndoCommand* decisive = current->childCount() > 0 ? current->child(0) : current;
    // Defaults for a command that is not a ZLUndoCommand: rendering is interrupted, playback goes
    // on.
    bool need_reset_ai = true;
    bool need_reset_play = false;
    if (const auto* command = dynamic_cast<const ZLUndoCommand*>(decisive)) {
        need_reset_ai = command->NeedResetAi();
        need_reset_play = command->NeedResetPlay();
    }
    ZL_LOG_DEBUG("LOG_CAT_WORK") << "undo stack need reset ai: " << need_reset_ai
                                 << " need reset play: " << need_reset_play << " text: " << current->text();
    if (need_reset_play) {
        AudioControl::GetInstance()->ForcePause();
    }
    if (need_reset_ai) {
        AudioControl::GetInstance()->InterruptRendering();
    }
}

}  // namespace zerlin
