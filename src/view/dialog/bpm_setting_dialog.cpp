/*
 * Builds the tempo dialog and keeps its field valid. The constructor lays out the field above two
 * buttons and fills it from the stored preference. A validator limits what can be typed, and
 * FixBpmText makes the final correction: the event filter calls it when the field loses focus, and
 * GetBpm calls it before reading. The buttons just end the dialog, so the caller fetches the
 * number through GetBpm while the object still exists.
 */
#include "view/dialog/bpm_setting_dialog.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// The # rules match the object names given in the constructor; a widget renamed there loses its
// style.
constexpr char kBpmSettingStyle[] =
    "QWidget#widget{background-color:" THEME_PANEL ";}"
    "QLabel{color:white;font-size:12px;}"
    "QLabel#label_2{font-size:10px;}"
    "QLineEdit#bpm_et_{background-color:" THEME_BASE ";border:none;border-radius:4px;color:white;font-size:10px;"
    "padding:3px 7px 3px 7px;}"
    "QPushButton{color:white;font-size:10px;border:1px solid " THEME_HAIRLINE ";border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

}  // namespace

BPMSettingDialog::BPMSettingDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BPMSettingDialog"));
    setWindowTitle(tr("曲速设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 150);
    setStyleSheet(QString::fromLatin1(kBpmSettingStyle));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(0);

    auto* value_row = Named(new QWidget(body), "widget_2");
    auto* row = new QHBoxLayout(value_row);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(20);
    row->addWidget(Named(new QLabel(tr("曲速"), value_row), "label"));
    auto* field_box = Named(new QWidget(value_row), "widget_3");
    auto* field_row = new QHBoxLayout(field_box);
    field_row->setObjectName(QStringLiteral("horizontalLayout_2"));
    field_row->setSpacing(6);
    field_row->setContentsMargins(0, 0, 0, 0);
    bpm_et_ = new QLineEdit(field_box);
    bpm_et_->setObjectName(QStringLiteral("bpm_et_"));
    bpm_et_->setFixedWidth(46);
    field_row->addWidget(bpm_et_);
    field_row->addWidget(Named(new QLabel(tr("数字调节范围为：30~400"), field_box), "label_2"));
    row->addWidget(field_box);
    column->addWidget(value_row, 0, Qt::AlignHCenter);

    auto* button_row = Named(new QWidget(body), "widget_4");
    button_row->setFixedHeight(60);
    auto* buttons = new QHBoxLayout(button_row);
    buttons->setObjectName(QStringLiteral("horizontalLayout_5"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    // The helper returns the cancel button first. std::tie relies on that order: swapped, the
    // confirm button would reject.
    std::tie(cancel_bt_, post_bt_) = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 20));
    column->addWidget(button_row);

    connect(cancel_bt_, &QPushButton::clicked, this, &QDialog::reject);
    connect(post_bt_, &QPushButton::clicked, this, &QDialog::accept);

    // The validator tolerates unfinished input, such as a lone 5 on the way to 50, so the lower
    // limit still needs FixBpmText. StandardNotation keeps out exponents such as 1e2.
    auto* validator = new QDoubleValidator(number_field::kMinTempo, number_field::kMaxTempo, 1, bpm_et_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    bpm_et_->setValidator(validator);
    // Five characters are just enough for the longest valid text, 400.0.
    bpm_et_->setMaxLength(5);
    number_field::AddEnterClearsFocus(bpm_et_);
    bpm_et_->installEventFilter(this);
    // Always the preferred tempo, whatever the clicked point holds; shown as stored until corrected.
    bpm_et_->setText(QString::number(
        ModelProvider::GetInstance()->GetSettingDouble("preferences", "preferences_bpm", 120), 'f', 1));
}

// Reading has a side effect: the visible text is rewritten first. With 500 typed, the field turns
// into 400.0 and the result is 400.
float BPMSettingDialog::GetBpm() {
    FixBpmText();
    return bpm_et_->text().toFloat();
}

void BPMSettingDialog::FixBpmText() { bpm_et_->setText(number_field::TempoText(bpm_et_->text())); }

// Corrects the text before the field itself handles the focus loss, then hands the event on so
// that the field still receives it.
bool BPMSettingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bpm_et_ && event->type() == QEvent::FocusOut) {
        FixBpmText();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zerlin
