/*
 * Puts the default title on an untitled window at the moment it is shown, so a title set earlier
 * is kept. The event then goes on to its receiver, since the base filter returns false.
 */
#include "app/window_title_default.h"

#include <QEvent>
#include <QWidget>

namespace zerlin {

bool WindowTitleDefault::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Menus, tooltips and popups carry no title anywhere.
        if (widget->isWindow() && widget->windowTitle().isEmpty() &&
            (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)) {
            widget->setWindowTitle(QString::fromUtf8(kTitle));
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zerlin
