/*
 * Shows one widget's tool tip from an event filter, so the widget needs no tool tip code of its
 * own.
 */
#include "view/widgets/zl_tool_tiper.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace zerlin {

ZLToolTiper::ZLToolTiper(QWidget* target, int style, const QString& title, const QString& key_text)
    : QObject(target), target_(target), style_(style), title_(title), key_text_(key_text) {
    target_->installEventFilter(this);
}

QString ZLToolTiper::Text() const {
    return key_text_.isEmpty() ? title_ : QStringLiteral("%1  %2").arg(title_, key_text_);
}

bool ZLToolTiper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && event->type() == QEvent::ToolTip) {
        // Qt sends ToolTip events as QHelpEvent, which makes the cast valid; returning true keeps
        // the target's own handling from running.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), Text(), target_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zerlin
