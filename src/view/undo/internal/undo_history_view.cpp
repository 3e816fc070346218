#include "view/undo/internal/undo_history_view.h"

#include <QEvent>

namespace zerlin {

UndoHistoryView::UndoHistoryView(QWidget* parent) : QUndoView(parent) {}

bool UndoHistoryView::Refuse(QEvent* event) const {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
            break;
        default:
            return false;
    }
    if (!can_move_ || can_move_()) {
        return false;
    }
    event->accept();
    return true;
}

bool UndoHistoryView::viewportEvent(QEvent* event) {
    return Refuse(event) || QUndoView::viewportEvent(event);
}

bool UndoHistoryView::event(QEvent* event) {
    return Refuse(event) || QUndoView::event(event);
}

}  // namespace zerlin
