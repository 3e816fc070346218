#pragma once
#include <memory>

#include "view/undo/undo_contract.h"

class QUndoStack;
class QWidget;

namespace zerlin {

class HistoryGuard;

/// Owns the editor's one undo stack and turns the undo bus's requests into stack operations;
/// after every index change pauses playback and interrupts rendering as the current command's
/// flags ask. Every move of the stack goes through its guard, so nothing is pushed while a command
/// runs. Created by the history view; GUI thread only.
class UndoPresenter final : public UndoContract::PresenterInterface {
    Q_OBJECT
public:
    UndoPresenter(UndoContract::ViewInterface* view, QWidget* widget);
    ~UndoPresenter() override;

    QUndoStack* stack() const override { return stack_; }
    /// The one way to move the stack; the history list runs its picks through it too.
    HistoryGuard* guard() const { return guard_.get(); }
    void InitSn() override;

    /// Whether undo and redo may move the stack now (false while the engine reads the model for
    /// a pending rendering request, records MIDI or follows a host).
    static bool CanMoveStack();

public slots:
    void OnIndexChanged(int index);

private:
    UndoContract::ViewInterface* view_;
    QUndoStack* stack_;
    std::unique_ptr<HistoryGuard> guard_;
};

}  // namespace zerlin
