/*
 * Runs one rename at a time: the widget is shown over a name with its text selected, then hidden
 * and emptied, leaving the result in a public field.
 */
#include "view/widget/rename_line_edit.h"

#include <QKeyEvent>

#include "view/widget/home_style_sheets.h"

namespace zerlin {

RenameLineEdit::RenameLineEdit(QWidget* parent) : QLineEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(RenameLineEditStyleSheet);
    setFocusPolicy(Qt::StrongFocus);
}

void RenameLineEdit::StartEdit(const QString& text) {
    edit_text_ = text;
    setText(text);
    setVisible(true);
    selectAll();
    setFocus();
}

void RenameLineEdit::FinishEdit() {
    // Copied before clear() empties the field; Escape skips this copy, so the starting name stays.
    edit_text_ = text();
    hide();
    clear();
}

void RenameLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Hidden before editingFinished reaches the owner, which then reports the starting name.
        hide();
        clear();
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace zerlin
