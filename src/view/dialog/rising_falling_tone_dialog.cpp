/*
 * Builds a small frameless dialog that edits one pitch shift and reports the outcome through a
 * signal. The text field holds the pending value: the validator limits typing, the menu writes
 * into the same field, and Confirm reads it back and compares it with the shift the dialog was
 * opened with. Nothing is reported until the confirm button is clicked, and cancelling closes the
 * dialog without a signal.
 */
#include "view/dialog/rising_falling_tone_dialog.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"
#include "view/widget/menu_common.h"

namespace zerlin {

namespace {

// The validator and the menu share this range. Widening it touches other numbers too: the
// two-character limit fits "-6" but not "-10", and the menu lift is sized for thirteen entries. 0
// has to stay inside, since unparsable text is read as 0.
constexpr int kMinTone = -6;
constexpr int kMaxTone = 6;
// The thirteen-entry menu opens above the pointer.
constexpr int kMenuLift = 222;

// Ids after # are matched against object names, such as widget_6 for the box around the field, so
// renaming a widget in the constructor drops its rule.
constexpr char kRisingFallingToneStyle[] =
    "QWidget#widget{background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QWidget#widget_2{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel{color:white;font-size:12px;}"
    "QLabel#label{padding-right:26px;}"
    "QLabel#label_2{margin-right:33px;}"
    "QWidget#widget_6{background-color:" THEME_HEAD_BAR ";border-radius:4px;}"
    "QLineEdit#tone_edit{background-color:transparent;border:none;color:white;font-size:11px;}"
    "QPushButton#tone_sel_click{border:none;}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border:1px solid " THEME_HAIRLINE ";"
    "border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

// QLineEdit calls this when Enter is pressed or the focus leaves while the text is not acceptable.
// With a top of 6, an empty field, "-" and "9" all become "6"; the earlier value is not restored.
void FixUpIntValidator::fixup(QString& input) const { input = QString::number(top()); }

// The tone passed in must lie within -6 to 6: setText is not held back by the validator, and the
// length limit would cut -10 to "-1".
RisingFallingToneDialog::RisingFallingToneDialog(int tone, QWidget* parent)
    : QDialog(parent), current_tone_(tone) {
    setObjectName(QStringLiteral("RisingFallingToneDialog"));
    setWindowTitle(tr("升降调"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 180);
    setStyleSheet(QString::fromLatin1(kRisingFallingToneStyle));

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = Named(new QWidget(this), "widget");
    head->setAttribute(Qt::WA_StyledBackground);
    head->setFixedHeight(30);
    auto* head_row = Named(new QHBoxLayout(head), "horizontalLayout");
    head_row->setContentsMargins(16, 0, 0, 0);
    head_row->addWidget(Named(new QLabel(tr("升降调"), head), "label"), 0, Qt::AlignCenter);
    outer->addWidget(head);

    auto* body = Named(new QWidget(this), "widget_2");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_2");
    auto* value_row = Named(new QWidget(body), "widget_3");
    auto* row = Named(new QHBoxLayout(value_row), "horizontalLayout_2");
    row->setContentsMargins(0, 30, 0, 0);
    auto* caption = Named(new QLabel(tr("升降调"), value_row), "label_2");
    caption->setFixedWidth(180);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(caption);
    auto* field_holder = Named(new QWidget(value_row), "widget_5");
    auto* holder_column = Named(new QVBoxLayout(field_holder), "verticalLayout_3");
    holder_column->setContentsMargins(33, 0, 0, 0);
    auto* field_box = Named(new QWidget(field_holder), "widget_6");
    field_box->setAttribute(Qt::WA_StyledBackground);
    field_box->setFixedSize(46, 20);
    auto* field_row = Named(new QHBoxLayout(field_box), "horizontalLayout_3");
    field_row->setSpacing(3);
    field_row->setContentsMargins(2, 2, 2, 2);
    tone_edit_ = Named(new QLineEdit(field_box), "tone_edit");
    tone_edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* menu_button = Named(new QPushButton(field_box), "tone_sel_click");
    menu_button->setIcon(QIcon(QStringLiteral(":/img/tips/up_down1")));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field
    // could then open the menu.
    menu_button->setAutoDefault(false);
    field_row->addWidget(tone_edit_);
    field_row->addWidget(menu_button);
    holder_column->addWidget(field_box);
    row->addWidget(field_holder);
    column->addWidget(value_row);

    auto* button_row = Named(new QWidget(body), "widget_4");
    button_row->setFixedHeight(60);
    auto* buttons = Named(new QHBoxLayout(button_row), "horizontalLayout_4");
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    const auto [cancel, post] = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 20));
    column->addWidget(button_row);

    connect(post, &QPushButton::clicked, this, &RisingFallingToneDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(menu_button, &QPushButton::clicked, this, &RisingFallingToneDialog::toneSelClick);

    tone_edit_->setValidator(new FixUpIntValidator(kMinTone, kMaxTone, tone_edit_));
    tone_edit_->setMaxLength(2);
    number_field::AddEnterClearsFocus(tone_edit_);
    tone_edit_->setText(QString::number(tone));
}

// Emits before accept(), so directly connected slots run while the dialog is still open. Opened
// with 2 and set to 5, it emits 5; left at 2, it closes with the same accepted result but no
// signal.
void RisingFallingToneDialog::Confirm() {
    const int tone = tone_edit_->text().toInt();
    if (tone != current_tone_) {
        emit notifyToneChange(tone);
    }
    accept();
}

void RisingFallingToneDialog::toneSelClick() {
    auto* menu = new MenuCommon(60, this);
    QStringList items;
    for (int tone = kMaxTone; tone >= kMinTone; --tone) {
        items.append(QString::number(tone));
    }
    // Going through toInt brings forms such as "+3" or "03" to the "3" used in the list. Entries
    // run downwards, so the index is 6 minus the tone: 6 is at 0, 0 at 6 and -6 at 12.
    int marked = static_cast<int>(items.indexOf(QString::number(tone_edit_->text().toInt())));
    // Text that does not parse reads as 0, which is listed; the fallback guards a stale field.
    if (marked < 0) {
        marked = 0;
    }
    menu->SetItems(items, marked);
    // A choice only changes the field; the shift is reported later by Confirm. show() returns at
    // once, so this runs after toneSelClick has ended.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { tone_edit_->setText(action->text()); });
    menu->move(QCursor::pos() - QPoint(0, kMenuLift));
    menu->show();
}

}  // namespace zerlin
