#pragma once
#include <QPointer>
#include <QUndoView>

#include <functional>
#include <utility>

namespace zerlin {

class Document;

/// The history list. Picking an entry moves the history straight through its model, past the
/// document's undo and redo, so this list itself refuses the pick while `can_move` says no and
/// stays on the current entry, and runs each event that may pick as an operation of the document's
/// history. GUI thread only.
class UndoHistoryView final : public QUndoView {
    Q_OBJECT
public:
    explicit UndoHistoryView(QWidget* parent = nullptr);

    void SetMoveGate(std::function<bool()> can_move) { can_move_ = std::move(can_move); }
    /// Not owned.
    void SetDocument(Document* document);

protected:
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    static bool MayPick(const QEvent* event);
    // True when the event could pick an entry and picking is refused now; the event is eaten.
    bool Refuse(QEvent* event) const;
    bool Guarded(QEvent* event, const std::function<bool()>& handle) const;

    std::function<bool()> can_move_;
    QPointer<Document> document_;
};

}  // namespace zerlin
