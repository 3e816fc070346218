/*
 * Builds the window for setting a song's tempo by hand and writes the chosen value into the open
 * work. The value sits in tempo_, fed by the text field and by a tap dialog that reports through a
 * signal; two radio buttons decide through at_project_start_ where it goes. Applying holds it in
 * range, edits the tempo list between two recordings of an undo command and hands that command to
 * the document. Apply and Cancel both announce the closing first and then end in reject().
 */
#include "view/dialog/manual_speed_test_dialog.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "document/document.h"
#include "edit/command/song_tempo_edit_command.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/manual_speed_ing_dialog.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"
#include "view/undo/refusal_toast.h"
#include "view/widget/locked_edit.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The # selectors match object names given in the constructor, so renaming a widget there drops
// its look without an error. Adjacent literals join into one sheet, which means the THEME_ macros
// must themselves be string literals.
constexpr char kManualSpeedTestStyle[] =
    "QDialog {    background-color: " THEME_PANEL ";}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel{color:white;font-size:12px;}"
    "QLabel#speed_start_pos{color:" THEME_TEXT_CAPTION ";}"
    "QLineEdit{background-color:" THEME_HEAD_BAR ";border:none;border-radius:4px;color:white;font-size:10px;}"
    "QPushButton#speed_start_button{color:" THEME_TEXT_SECONDARY ";font-size:16px;border:1px solid " THEME_TEXT_CAPTION ";"
    "border-radius:4px;background-color:transparent;}"
    "QPushButton#speed_start_button:hover{background-color:" THEME_HOVER_WASH ";}"
    "QPushButton#speed_start_button:pressed{border:1px solid " THEME_PANEL ";}"
    "QFrame#line{background-color:" THEME_DIVIDER ";border:none;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border:none;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

// Set on the radio buttons themselves, since a widget's own sheet takes precedence over what it
// inherits from the dialog's.
constexpr char kRadioAvailable[] =
    "QRadioButton{color:white;font-size:12px;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QRadioButton::indicator:checked{image:url(:/img/tips/radio_check1);}"
    "QRadioButton::indicator:unchecked{image:url(:/img/tips/radio_uncheck1);}";
// Needs no checked image: it goes with setCheckable(false), and such a button cannot be checked.
constexpr char kRadioUnavailable[] =
    "QRadioButton{color:" THEME_TEXT_CAPTION ";font-size:12px;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QRadioButton::indicator:unchecked{image:url(:/img/tips/radio_check_unable);}";

using dialog_look::Named;

}  // namespace

ManualSpeedTestDialog::ManualSpeedTestDialog(Document& document, QWidget* parent)
    : QDialog(parent), document_(document) {
    setObjectName(QStringLiteral("ManualSpeedTestDialog"));
    setWindowTitle(tr("手动测速"));
    setModal(false);
    // Closing deletes the dialog in a deferred way, so a handler can still finish after reject().
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(410, 220);
    setStyleSheet(QString::fromLatin1(kManualSpeedTestStyle));

    auto* outer = Named(new QVBoxLayout(this), "verticalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = Named(new QWidget(this), "widget");
    body->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(body);
    auto* column = Named(new QVBoxLayout(body), "verticalLayout_2");

    auto* top = Named(new QWidget(body), "widget_2");
    top->setFixedSize(410, 150);
    auto* top_column = Named(new QVBoxLayout(top), "verticalLayout_4");
    top_column->setContentsMargins(24, 0, 24, 0);
    auto* fields_and_button = Named(new QWidget(top), "widget_5");
    fields_and_button->setMaximumHeight(80);
    auto* fields_row = Named(new QHBoxLayout(fields_and_button), "horizontalLayout_4");
    auto* fields = Named(new QWidget(fields_and_button), "widget_4");
    fields->setMaximumHeight(55);
    auto* fields_column = Named(new QVBoxLayout(fields), "verticalLayout_3");
    fields_column->setContentsMargins(0, 0, 48, 0);
    auto* beat_row_widget = Named(new QWidget(fields), "tempo_widget");
    auto* beat_row = Named(new QHBoxLayout(beat_row_widget), "horizontalLayout");
    beat_row->setSpacing(10);
    beat_row->setContentsMargins(0, 0, 0, 0);
    auto* beat_caption = Named(new QLabel(tr("节拍"), beat_row_widget), "tempo_label");
    beat_caption->setFixedWidth(40);
    auto* tempo_edit = Named(new QLineEdit(QStringLiteral("4"), beat_row_widget), "tempo_edit");
    tempo_edit->setMaxLength(20);
    tempo_edit->setMaximumSize(60, 20);
    beat_row->addWidget(beat_caption);
    beat_row->addWidget(tempo_edit);
    auto* speed_row_widget = Named(new QWidget(fields), "speed_widget");
    speed_row_widget->setMaximumHeight(20);
    auto* speed_row = Named(new QHBoxLayout(speed_row_widget), "horizontalLayout_2");
    speed_row->setContentsMargins(0, 0, 0, 0);
    auto* speed_caption = Named(new QLabel(tr("速度"), speed_row_widget), "speed_label");
    speed_caption->setFixedWidth(40);
    // This text is set before the textChanged connection below exists, so it has to agree by hand
    // with tempo_'s initial 60.
    speed_edit_ = Named(new QLineEdit(QStringLiteral("60.0"), speed_row_widget), "speed_edit");
    speed_edit_->setMaxLength(20);
    speed_edit_->setMaximumSize(60, 20);
    // No range: any number may be typed; the apply step holds it in 30..400.
    speed_edit_->setValidator(new QDoubleValidator(speed_edit_));
    speed_row->addWidget(speed_caption);
    speed_row->addWidget(speed_edit_);
    fields_column->addWidget(beat_row_widget);
    fields_column->addWidget(speed_row_widget);
    auto* tap_button = Named(new QPushButton(tr("开始测速"), fields_and_button), "speed_start_button");
    tap_button->setMaximumHeight(55);
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in a
    // field could start a tap count.
    tap_button->setAutoDefault(false);
    fields_row->addWidget(fields);
    fields_row->addWidget(tap_button);
    top_column->addWidget(fields_and_button);
    auto* line = Named(new QFrame(top), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(1);
    top_column->addWidget(line);
    auto* place = Named(new QWidget(top), "start_pos");
    place->setMaximumHeight(20);
    auto* place_row = Named(new QHBoxLayout(place), "horizontalLayout_3");
    place_row->setContentsMargins(0, 0, 12, 0);
    auto* place_caption = Named(new QLabel(tr("速度添加至"), place), "speed_start_pos");
    place_caption->setFixedWidth(60);
    project_start_pos_ = Named(new QRadioButton(tr("工程开始位置"), place), "project_start_pos");
    project_start_pos_->setFixedWidth(120);
    project_start_pos_->setStyleSheet(QString::fromLatin1(kRadioAvailable));
    project_start_pos_->setChecked(true);
    select_start_pos_ = Named(new QRadioButton(tr("选中区域的开始位置"), place), "select_start_pos");
    select_start_pos_->setFixedWidth(150);
    select_start_pos_->setStyleSheet(QString::fromLatin1(kRadioAvailable));
    place_row->addWidget(place_caption);
    place_row->addWidget(project_start_pos_);
    place_row->addWidget(select_start_pos_);
    top_column->addWidget(place);
    column->addWidget(top);

    auto* button_row = Named(new QWidget(body), "widget_3");
    button_row->setMaximumHeight(54);
    auto* buttons = Named(new QHBoxLayout(button_row), "horizontalLayout_10");
    buttons->setContentsMargins(0, 0, 24, 0);
    buttons->addStretch(1);
    const auto [cancel, post] = dialog_look::AddCancelPostButtons(buttons, button_row, QSize(60, 22));
    column->addWidget(button_row);

    // Text that does not parse reads as 0, so a lone minus sign gives 0 here and 30 once
    // ApplyTempo holds it in range.
    connect(speed_edit_, &QLineEdit::textChanged, this, [this](const QString& text) { tempo_ = text.toFloat(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        emit CloseSpeedDialog();
        reject();
    });
    connect(post, &QPushButton::clicked, this, &ManualSpeedTestDialog::ApplyTempo);
    connect(tap_button, &QPushButton::clicked, this, &ManualSpeedTestDialog::OpenTapDialog);
    // Both radios share one parent, so checking one unchecks the other and a switch emits toggled
    // from each. The handlers react just to the button turned on, which leaves one write to the
    // flag per switch.
    connect(project_start_pos_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            at_project_start_ = true;
        }
    });
    connect(select_start_pos_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            at_project_start_ = false;
        }
    });
}

// Reads the loop switch at the moment of the call; the constructor does not run it, so the option
// follows the switch only as often as a caller does. With no open work it stays as it was.
void ManualSpeedTestDialog::RefreshSelectionOption() {
    const auto work = document_.work();
    if (work) {
        const bool loop = work->is_loop();
        select_start_pos_->setCheckable(loop);
        select_start_pos_->setStyleSheet(QString::fromLatin1(loop ? kRadioAvailable : kRadioUnavailable));
    }
    update();
}

void ManualSpeedTestDialog::ApplyTempo() {
    // Typed values are unbounded until here: 500 becomes 400 and 12 becomes 30.
    tempo_ = static_cast<float>(number_field::ClampTempo(tempo_));
    const auto work = document_.work();
    // The editor always holds a work while this dialog is open; without one there is nothing to change.
    if (work) {
        auto* command = new SongTempoEditCommand(document_, nullptr);
        // The command records before the edit with true and after it with false; moving either
        // call across the edit would give the undo step the wrong tempos.
        command->RecordTempos(true);
        LockedEdit(document_, [&] {
            if (at_project_start_) {
                // The list is emptied first, so the single tempo at tick 0 then holds for the
                // whole song.
                work->ClearTempos();
                work->AddTempo(0, tempo_);
            } else {
                const int position = work->loop_start();
                // A tempo point already at the loop start is changed in place instead of being
                // joined by a second one at the same tick; points elsewhere stay as they are.
                if (work->HasTempoAt(std::make_shared<Tempo>(position, tempo_))) {
                    work->GetTempoByTick(position)->set_bpm(tempo_);
                } else {
                    work->AddTempo(position, tempo_);
                }
            }
        });
        command->RecordTempos(false);
        ShowRefusal(document_.Execute(command));
    }
    // Reached without a work too. The result code is Rejected after an apply as well, so a
    // listener cannot tell apply from cancel by it.
    emit CloseSpeedDialog();
    reject();
}

void ManualSpeedTestDialog::OpenTapDialog() {
    // Without a parent the tap dialog does not die with this one; it deletes itself on close. The
    // QPointer then turns null by itself, and the connection ends if this dialog goes first.
    auto* dialog = new ManualSpeedIngDialog(nullptr);
    tap_dialog_ = dialog;
    connect(dialog, &ManualSpeedIngDialog::SpeedChange, this, &ManualSpeedTestDialog::SpeedChanged);
    dialog->ResetAndShow();
}

void ManualSpeedTestDialog::SpeedChanged(float bpm) {
    // Set directly as well, because setText emits no textChanged when the field already shows that
    // text. The tap dialog sends one decimal at most, so six significant digits lose nothing:
    // 128.5 stays 128.5.
    tempo_ = bpm;
    speed_edit_->setText(QString::number(bpm, 'g', 6));
}

}  // namespace zerlin
