/*
 * Serialises the work done on a Qt undo stack with a depth counter and a queue. Each request tests
 * the depth first: when idle it hands a lambda to Run, which raises the depth around it, and when
 * busy it is queued or dropped. The outermost Run flushes the queue after its move has returned,
 * so a waiting command never starts inside a running one.
 */
#include "document/internal/history_guard.h"

#include <QUndoStack>

#include <typeinfo>

#include "common/log_line.h"

namespace zerlin {

namespace {

constexpr char kHistoryCategory[] = "LOG_CAT_WORK";

QString Describe(const QUndoCommand* command) {
    if (command == nullptr) {
        return QStringLiteral("nothing");
    }
    return QStringLiteral("\"%1\" (%2)").arg(command->text(), QString::fromLatin1(typeid(*command).name()));
}

}  // namespace

HistoryGuard::HistoryGuard(QUndoStack* stack) : stack_(stack) {}

// Defined here, where QUndoCommand is a complete type, because destroying the queue deletes the
// commands still waiting in it.
HistoryGuard::~HistoryGuard() = default;

void HistoryGuard::SayRefused(const QString& asked) const {
    // A listener that edits while a command runs is a fault of that listener: a debug build says so
    // loudly, a release build leaves a line in the log.
#ifdef QT_NO_DEBUG
    ZL_LOG_WARNING(kHistoryCategory)
#else
    ZL_LOG_CRITICAL(kHistoryCategory)
#endif
        << asked << " was asked for while the history ran " << running_;
}

void HistoryGuard::Run(const QString& what, const std::function<void()>& move) {
    // A nested run changes just the depth: the name in the warnings stays that of the outer
    // operation, and nothing waiting starts before that one ends.
    const bool outermost = depth_ == 0;
    if (outermost) {
        running_ = what;
    }
    ++depth_;
    move();
    --depth_;
    if (outermost) {
        running_.clear();
        Flush();
    }
}

// Each Run called here starts at depth zero and so flushes again itself: with A and B waiting, the
// Run of A also pushes B before this loop tests the queue again.
void HistoryGuard::Flush() {
    // A waiting push runs its own redo, whose listeners may ask for more: they queue behind it.
    while (!waiting_.empty()) {
        std::unique_ptr<QUndoCommand> next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next == nullptr) {
            Run(QStringLiteral("a clear"), [this] { stack_->clear(); });
        } else {
            // std::function needs a copyable lambda, which a captured unique_ptr would prevent, so
            // the bare pointer goes in and the stack takes ownership.
            QUndoCommand* command = next.release();
            Run(QStringLiteral("the push of ") + Describe(command), [this, command] { stack_->push(command); });
        }
    }
}

void HistoryGuard::Push(QUndoCommand* command) {
    // A null must not reach the queue, where it stands for a clear.
    if (command == nullptr) {
        return;
    }
    if (busy()) {
        SayRefused(QStringLiteral("the push of ") + Describe(command) + QStringLiteral(" (kept for after it)"));
        waiting_.emplace_back(command);
        return;
    }
    Run(QStringLiteral("the push of ") + Describe(command), [this, command] { stack_->push(command); });
}

void HistoryGuard::Undo() {
    if (busy()) {
        SayRefused(QStringLiteral("an undo (refused)"));
        return;
    }
    // Described before the move, while index - 1 is still the step to undo; at index 0 there is no
    // such step and the text says "nothing".
    Run(QStringLiteral("an undo of ") + Describe(stack_->command(stack_->index() - 1)), [this] { stack_->undo(); });
}

void HistoryGuard::Redo() {
    if (busy()) {
        SayRefused(QStringLiteral("a redo (refused)"));
        return;
    }
    Run(QStringLiteral("a redo of ") + Describe(stack_->command(stack_->index())), [this] { stack_->redo(); });
}

void HistoryGuard::Clear() {
    if (busy()) {
        SayRefused(QStringLiteral("a clear (kept for after it)"));
        waiting_.emplace_back(nullptr);
        return;
    }
    Run(QStringLiteral("a clear"), [this] { stack_->clear(); });
}

}  // namespace zerlin
