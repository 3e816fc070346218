/*
 * A line edit that turns each loss of focus into a commit. Enter and outside mouse presses do not
 * send the text themselves: they call clearFocus, and focusOutEvent emits it from one place. The
 * application-wide event filter is installed only between focus in and focus out.
 */
#include "view/widget/focus_clear_line_edit.h"

#include "view/theme/palette.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>

namespace zerlin {

FocusClearLineEdit::FocusClearLineEdit(QWidget* parent) : QLineEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(QStringLiteral("background-color: " THEME_FOCUS ";color: white;font-size:10px;border:1px solid "
                                 THEME_FOCUS_BORDER ";border-radius:0px;"));
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hide();
    auto* enter = new QShortcut(QKeySequence(QKeySequence::InsertParagraphSeparator), this);
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { clearFocus(); });
}

bool FocusClearLineEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && event->type() == QEvent::MouseButtonPress) {
        clearFocus();
    }
    // Not consumed, so the press that ends the edit still goes on to its target.
    return false;
}

void FocusClearLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    qApp->installEventFilter(this);
}

void FocusClearLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Removed before the signal, so the connected slots run without the filter.
    qApp->removeEventFilter(this);
    emit CommitValue(text());
}

}  // namespace zerlin
