#pragma once
#include <memory>

#include "document/document.h"
#include "view/undo/refusal_toast.h"

namespace zerlin {

/// The song-list command of one lane gesture: made with the list before the edit by Begin, pushed
/// with the list after it by Commit. A gesture that never commits leaves it to the next Begin,
/// which drops it unpushed. GUI thread only.
template <typename Command, void (Command::*Record)(bool)>
class PendingSongEdit {
public:
    void Begin(Document& document) {
        command_ = std::make_unique<Command>(document);
        ((*command_).*Record)(true);
    }
    /// Does nothing without a pending command; `document` takes it and runs its redo, or
    /// refuses it and the toast says why.
    void Commit(Document& document) {
        if (!command_) {
            return;
        }
        ((*command_).*Record)(false);
        ShowRefusal(document.Execute(command_.release()));
    }
    bool pending() const { return command_ != nullptr; }

private:
    std::unique_ptr<Command> command_;
};

}  // namespace zerlin
