/*
 * Supplies the parts that several dialogs share: a single styled button, a cancel and confirm
 * pair, and a title above a body. Whatever a helper creates is parented to the widget passed in,
 * so Qt frees it with that widget and the returned pointers carry no ownership.
 */
#include "view/dialog/dialog_look.h"

#include "view/theme/palette.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zerlin::dialog_look {

QPushButton* MakeButton(const QString& text, const QString& object_name, bool primary,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFixedSize(60, 22);
    // Buttons inside a QDialog are auto-default unless told otherwise. With both flags off,
    // QDialog has no button to press on Enter.
    button->setDefault(false);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("background-color:%1;color:white;font-size:10px;"
                                         "border-radius:4px;")
                              .arg(primary ? QStringLiteral(THEME_ACCENT) : QStringLiteral(THEME_BUTTON_SECONDARY)));
    return button;
}

std::pair<QPushButton*, QPushButton*> AddCancelPostButtons(QBoxLayout* buttons, QWidget* row, QSize button_size) {
    // A free function has no tr(), so the texts are looked up under the context "dialog_look".
    auto* cancel = Named(new QPushButton(QCoreApplication::translate("dialog_look", "取消"), row), "cancel_bt");
    auto* post = Named(new QPushButton(QCoreApplication::translate("dialog_look", "确认"), row), "post_bt");
    for (QPushButton* button : {cancel, post}) {
        button->setFixedSize(button_size);
        // This keeps QDialog from picking a default button by itself; a caller can still name one
        // with setDefault(true).
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    return {cancel, post};
}

QVBoxLayout* AddTitleAndBody(QDialog* dialog, const QString& title, const QMargins& body_margins) {
    auto* outer = Named(new QVBoxLayout(dialog), "verticalLayout");
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title_label = Named(new QLabel(title, dialog), "label");
    title_label->setFixedHeight(30);
    title_label->setAlignment(Qt::AlignCenter);
    outer->addWidget(title_label);

    auto* body = Named(new QWidget(dialog), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    // Stretch 1 gives the body all the height beyond the title's fixed 30 pixels.
    outer->addWidget(body, 1);
    auto* body_column = Named(new QVBoxLayout(body), "verticalLayout_2");
    body_column->setContentsMargins(body_margins);
    body_column->setSpacing(0);
    return body_column;
}

}  // namespace zerlin::dialog_look
