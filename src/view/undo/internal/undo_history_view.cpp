/*
 * Puts two filters before QUndoView's own event handling: Refuse swallows an event that may pick
 * while the gate says no, and Guarded passes the rest on, inside Document::Run when they may pick.
 * The viewport and the widget both need the pair, as mouse events reach the viewport and keys the
 * widget.
 */
#include "view/undo/internal/undo_history_view.h"

#include <QEvent>

#include "document/document.h"

namespace zerlin {

UndoHistoryView::UndoHistoryView(QWidget* parent) : QUndoView(parent) {}

void UndoHistoryView::SetDocument(Document* document) { document_ = document; }

bool UndoHistoryView::MayPick(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
            return true;
        default:
            return false;
    }
}

bool UndoHistoryView::Refuse(QEvent* event) const {
    // With no gate set, nothing is refused.
    if (!MayPick(event) || !can_move_ || can_move_()) {
        return false;
    }
    event->accept();
    return true;
}

bool UndoHistoryView::Guarded(QEvent* event, const std::function<bool()>& handle) const {
    if (document_ == nullptr || !MayPick(event)) {
        return handle();
    }
    // Carries the handler's result out of the callback.
    bool handled = false;
    document_->Run(QStringLiteral("a pick in the history list"), [&] { handled = handle(); });
    return handled;
}

bool UndoHistoryView::viewportEvent(QEvent* event) {
    return Refuse(event) || Guarded(event, [&] { return QUndoView::viewportEvent(event); });
}

bool UndoHistoryView::event(QEvent* event) {
    return Refuse(event) || Guarded(event, [&] { return QUndoView::event(event); });
}

}  // namespace zerlin
