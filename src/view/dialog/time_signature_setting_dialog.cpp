/*
 * Lets the user edit a time signature in two number fields and hands out corrected values. The
 * fields start from the stored preferences, and typing is limited only loosely, so SnapBeatEdit
 * brings a field to a permitted value when it loses the focus and again when GetBeatX or GetBeatY
 * reads it. The lower number can also be picked from a menu built from the same list of units.
 * Confirming just accepts the dialog: storing or applying the values is up to the caller.
 */
#include "view/dialog/time_signature_setting_dialog.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "common/app_constants.h"
#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"
#include "view/widget/menu_common.h"

namespace zerlin {

namespace {

// Selectors such as #ts1_et_ and #sel_bt_ rely on the object names set in the constructor, so both
// have to be renamed together.
constexpr char kTimeSignatureSettingStyle[] =
    "QFrame#frame_7{background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel{color:white;font-size:12px;}"
    "QLabel#label_3{font-size:16px;}"
    "QLabel#label_2{font-size:8px;}"
    "QLineEdit#ts1_et_{background-color:" THEME_BASE ";border:none;border-radius:4px;color:white;font-size:10px;"
    "padding-left:7px;padding-right:7px;}"
    "QWidget#widget_6{background-color:" THEME_BASE ";border-radius:4px;}"
    "QLineEdit#ts2_et_{background-color:transparent;border:none;color:white;font-size:10px;}"
    "QPushButton#sel_bt_{border:none;image:url(:/img/tips/up_down1);}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border:1px solid " THEME_HAIRLINE ";"
    "border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

TimeSignatureSettingDialog::TimeSignatureSettingDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeSignatureSettingDialog"));
    setWindowTitle(tr("拍号设置"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 180);
    setStyleSheet(QString::fromLatin1(kTimeSignatureSettingStyle));
    // The rest of the class takes first() as the smallest and last() as the largest unit, so
    // kBeatUnits must be non-empty and in ascending order.
    for (int unit : kBeatUnits) {
        units_.append(unit);
    }

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = Named(new QFrame(this), "frame_7");
    head->setMinimumWidth(200);
    head->setFixedHeight(30);
    auto* head_row = Named(new QHBoxLayout(head), "horizontalLayout_4");
    head_row->setContentsMargins(17, 0, 0, 0);
    head_row->addWidget(Named(new QLabel(tr("拍号设置"), head), "label_5"), 0, Qt::AlignCenter);
    outer->addWidget(head);

    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_2");
    column->setContentsMargins(0, 20, 0, 0);

    auto* value_row = Named(new QWidget(body), "widget_2");
    auto* row = Named(new QHBoxLayout(value_row), "horizontalLayout");
    row->setSpacing(16);
    auto* caption = Named(new QLabel(tr("拍号"), value_row), "label");
    caption->setFixedWidth(25);
    row->addWidget(caption);
    auto* fields = Named(new QWidget(value_row), "widget_3");
    auto* fields_row = Named(new QHBoxLayout(fields), "horizontalLayout_2");
    fields_row->setSpacing(6);
    fields_row->setContentsMargins(0, 0, 0, 0);
    auto* pair = Named(new QWidget(fields), "widget_5");
    auto* pair_row = Named(new QHBoxLayout(pair), "horizontalLayout_3");
    pair_row->setSpacing(3);
    pair_row->setContentsMargins(0, 0, 0, 0);
    ts1_et_ = Named(new QLineEdit(pair), "ts1_et_");
    ts1_et_->setFixedSize(46, 22);
    auto* slash = Named(new QLabel(QStringLiteral("/"), pair), "label_3");
    slash->setFixedSize(8, 16);
    auto* unit_box = Named(new QWidget(pair), "widget_6");
    unit_box->setAttribute(Qt::WA_StyledBackground);
    unit_box->setFixedSize(50, 22);
    auto* unit_row = Named(new QHBoxLayout(unit_box), "horizontalLayout_6");
    unit_row->setSpacing(5);
    unit_row->setContentsMargins(7, 0, 7, 0);
    ts2_et_ = Named(new QLineEdit(unit_box), "ts2_et_");
    sel_bt_ = Named(new QPushButton(unit_box), "sel_bt_");
    sel_bt_->setFixedSize(16, 16);
    sel_bt_->setAutoDefault(false);
    unit_row->addWidget(ts2_et_);
    unit_row->addWidget(sel_bt_);
    pair_row->addWidget(ts1_et_);
    pair_row->addWidget(slash);
    pair_row->addWidget(unit_box);
    fields_row->addWidget(pair);
    // This range is fixed text, while the validator and the clamp take theirs from units_; a
    // change to kBeatUnits has to be repeated here.
    fields_row->addWidget(Named(new QLabel(tr("数字调节范围为：1~16"), fields), "label_2"));
    row->addWidget(fields);
    column->addWidget(value_row, 0, Qt::AlignHCenter);

    auto* button_row = Named(new QWidget(body), "widget_4");
    button_row->setFixedHeight(60);
    auto* buttons = Named(new QHBoxLayout(button_row), "horizontalLayout_5");
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    QPushButton* cancel = nullptr;
    std::tie(cancel, post_bt_) = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 20));
    column->addWidget(button_row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(post_bt_, &QPushButton::clicked, this, &QDialog::accept);
    connect(sel_bt_, &QPushButton::clicked, this, &TimeSignatureSettingDialog::ShowDenominatorMenu);

    ModelProvider* settings = ModelProvider::GetInstance();
    const struct {
        QLineEdit* field;
        const char* key;
    } setups[] = {{ts1_et_, "preferences_beat_x"}, {ts2_et_, "preferences_beat_y"}};
    for (const auto& setup : setups) {
        // Limits typing but can't replace SnapBeatEdit: an empty field is still possible, and so
        // is a number inside the range that is no unit. The field owns its validator and frees it.
        setup.field->setValidator(new QIntValidator(units_.first(), units_.last(), setup.field));
        setup.field->setMaxLength(2);
        number_field::AddEnterClearsFocus(setup.field);
        // Lets eventFilter see the field's FocusOut without subclassing QLineEdit.
        setup.field->installEventFilter(this);
        // Shown as stored; corrected at the first focus-out or read.
        setup.field->setText(QString::number(settings->GetSettingInt("preferences", setup.key, 4)));
    }
}

// Corrects the field before reading it, so the result is valid even if the field never lost the
// focus, and the visible text may change. The dialog deletes itself on close, so call this while
// it is open or from a handler of accepted().
int TimeSignatureSettingDialog::GetBeatX() {
    SnapBeatEdit(true);
    return ts1_et_->text().toInt();
}

int TimeSignatureSettingDialog::GetBeatY() {
    SnapBeatEdit(false);
    return ts2_et_->text().toInt();
}

// Rewrites one field with the nearest permitted value. The numerator is clamped between the first
// and last unit, so any whole number in between stays; the denominator must be one of the units.
// Empty or unreadable text counts as 0 and ends up at the smallest unit. If the units were 4, 8
// and 16, a denominator of 7 would become 8, and 6, equally far from 4 and 8, would become 4.
void TimeSignatureSettingDialog::SnapBeatEdit(bool numerator) {
    QLineEdit* field = numerator ? ts1_et_ : ts2_et_;
    int value = field->text().toInt();
    if (numerator) {
        value = std::clamp(value, units_.first(), units_.last());
    } else {
        int best = units_.first();
        for (int unit : units_) {
            if (unit == value) {
                best = unit;
                break;
            }
            // Strictly nearer only: on a tie the earlier, smaller unit stays.
            if (std::abs(unit - value) < std::abs(best - value)) {
                best = unit;
            }
        }
        value = best;
    }
    field->setText(QString::number(value));
}

void TimeSignatureSettingDialog::ShowDenominatorMenu() {
    auto* menu = new MenuCommon(80, this);
    QStringList items;
    for (int unit : units_) {
        items.append(QString::number(unit));
    }
    // The index marks the current unit; it is -1 when the field holds text that is not in the
    // list, such as a number not yet snapped.
    menu->SetItems(items, static_cast<int>(items.indexOf(ts2_et_->text())));
    // show() returns at once, so the choice arrives here later. The item texts come from units_,
    // which makes them valid without snapping.
    connect(menu, &QMenu::triggered, this, [this](QAction* action) { ts2_et_->setText(action->text()); });
    menu->move(QCursor::pos());
    menu->show();
}

// Handles both fields' FocusOut and passes each event on to the base class. Returning true instead
// would keep the event from the field, which would then not finish losing its focus.
bool TimeSignatureSettingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == ts1_et_) {
            SnapBeatEdit(true);
        } else if (watched == ts2_et_) {
            SnapBeatEdit(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zerlin
