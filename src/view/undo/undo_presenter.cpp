#include "view/undo/undo_presenter.h"

#include <QUndoStack>

#include "app/services/undo_module_service.h"
#include "audio/audio_control.h"
#include "common/log_line.h"
#include "edit/zl_undo_command.h"
#include "view/undo/internal/history_guard.h"

namespace zerlin {

UndoPresenter::UndoPresenter(UndoContract::ViewInterface* view, QWidget* /*widget*/)
    : view_(view), stack_(new QUndoStack(this)), guard_(std::make_unique<HistoryGuard>(stack_)) {}

UndoPresenter::~UndoPresenter() = default;

bool UndoPresenter::CanMoveStack() {
    return AudioControl::GetInstance()->CanOperate();
}

void UndoPresenter::InitSn() {
    UndoModuleService* service = UndoModuleService::GetInstance();
    // OccursChanged is connected before OnIndexChanged so its listeners run first.
    connect(stack_, &QUndoStack::canRedoChanged, service, &UndoModuleService::CanRedoChanged);
    connect(stack_, &QUndoStack::canUndoChanged, service, &UndoModuleService::CanUndoChanged);
    connect(stack_, &QUndoStack::indexChanged, service, &UndoModuleService::OccursChanged);
    connect(stack_, &QUndoStack::indexChanged, this, &UndoPresenter::OnIndexChanged);
    connect(service, &UndoModuleService::Undo, this, [this] {
        if (CanMoveStack()) {
            guard_->Undo();
        }
    });
    connect(service, &UndoModuleService::Redo, this, [this] {
        if (CanMoveStack()) {
            guard_->Redo();
        }
    });
    connect(service, &UndoModuleService::PushCommand, this, [this](QUndoCommand* command) { guard_->Push(command); });
    connect(service, &UndoModuleService::ClearUndoStack, this, [this] { guard_->Clear(); });
    connect(stack_, &QUndoStack::cleanChanged, service, &UndoModuleService::CleanChanged);
    connect(service, &UndoModuleService::SetClean, this,
            [this] { guard_->Run(QStringLiteral("a save mark"), [this] { stack_->setClean(); }); });
}

void UndoPresenter::OnIndexChanged(int index) {
    if (index <= 0) {
        return;
    }
    const QUndoCommand* current = stack_->command(index - 1);
    if (current == nullptr) {
        return;
    }
    const QUndoCommand* decisive = current->childCount() > 0 ? current->child(0) : current;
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
