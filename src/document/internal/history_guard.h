#pragma once
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QUndoCommand;
class QUndoStack;

namespace zerlin {

/// Keeps the history to one operation at a time. A command that runs (pushed, undone, redone, or
/// moved through by a pick in the history list) tells notices, and their listeners may want to
/// push an edit of their own; Qt's stack would delete the redo tail, the running command with it,
/// from under itself. Such a push waits here and follows, as its own step, once the running
/// operation has ended; an undo or redo asked for meanwhile is refused; a clear waits like a push.
/// Owned by the document, whose history it guards; GUI thread only.
class HistoryGuard final {
public:
    explicit HistoryGuard(QUndoStack* stack);
    ~HistoryGuard();
    HistoryGuard(const HistoryGuard&) = delete;
    HistoryGuard& operator=(const HistoryGuard&) = delete;

    /// An operation of the history is under way.
    bool busy() const { return depth_ > 0; }

    /// Runs `move`, which may move the stack, as the history's one operation (`what` names it in
    /// the warnings); then pushes what waited, in the order asked.
    void Run(const QString& what, const std::function<void()>& move);

    /// Takes ownership of `command`.
    void Push(QUndoCommand* command);
    void Undo();
    void Redo();
    void Clear();

private:
    void Flush();
    void SayRefused(const QString& asked) const;

    QUndoStack* stack_;
    int depth_ = 0;
    QString running_;
    // Null: a clear asked for while busy.
    std::deque<std::unique_ptr<QUndoCommand>> waiting_;
};

}  // namespace zerlin
