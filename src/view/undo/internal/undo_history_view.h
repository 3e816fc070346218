#pragma once
#include <QUndoView>

#include <functional>
#include <utility>

namespace zerlin {

class HistoryGuard;

/// The history list. Picking an entry moves the stack straight through its model, past the undo
/// bus, so this list itself refuses the pick while `can_move` says no and stays on the current
/// entry, and runs each event that may pick through the history's guard. GUI thread only.
class UndoHistoryView final : public QUndoView {
    Q_OBJECT
public:
    explicit UndoHistoryView(QWidget* parent = nullptr);

    void SetMoveGate(std::function<bool()> can_move) { can_move_ = std::move(can_move); }
    /// Not owned; outlives the list.
    void SetGuard(HistoryGuard* guard) { guard_ = guard; }

protected:
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    static bool MayPick(const QEvent* event);
    // True when the event could pick an entry and picking is refused now; the event is eaten.
    bool Refuse(QEvent* event) const;
    bool Guarded(QEvent* event, const std::function<bool()>& handle) const;

    std::function<bool()> can_move_;
    HistoryGuard* guard_ = nullptr;
};

}  // namespace zerlin
