/*
 * Lets the user edit the defaults for new works, a few switches, the export audio format and the
 * audio devices, and stores them on Apply. BuildForm creates the widgets, then Load fills them
 * from the settings and wires buttons and event filters, relying on the pointers BuildForm has
 * set. Clicks on the bordered boxes arrive in eventFilter, which opens a menu whose signal updates
 * a member and its label; a text field losing focus has its value corrected there. saveChanges
 * stores the switches and members and passes the device choices on through devices_.
 */
#include "view/dialog/preferences_setting_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDoubleValidator>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <glog/logging.h>

#include <algorithm>

#include "audio/audio_control.h"
#include "audio/background_rendering.h"
#include "audio/sdk/audio_sdk.h"
#include "center/app_config_center.h"
#include "center/user_work_center.h"
#include "common/app_constants.h"
#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/number_field.h"
#include "view/theme/palette.h"
#include "view/widget/menu_common.h"
#include "view/widget/menu_set_audio_fmt.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/menu_set_tone.h"
#include "view/widget/zl_toast.h"
#include "models/local_provider.h"

namespace zerlin {

namespace {


// The # selectors depend on the object names given in BuildForm, so a renamed widget loses its
// rule. The THEME_ macros are joined to the text around them and must stay string literals.
constexpr char kPreferencesSettingStyle[] =
    "QWidget#widget{background-color:" THEME_PANEL ";border-radius:4px;}"
    "QWidget#widget_5{background-color:" THEME_BASE ";border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QLabel{color:" THEME_TEXT_CAPTION ";font-size:12px;}"
    "QLabel#label,QLabel#label_2,QLabel#label_4{color:white;}"
    "QWidget#widget_13,QWidget#beat_layout,QWidget#tone_layout,QWidget#audio_fmt_layout,"
    "QWidget#out_dev_layout,QWidget#out_dev_layout_2{background-color:" THEME_BASE ";border:1px solid gray;"
    "border-radius:4px;}"
    "QLineEdit,QLabel#tone_text_label,QLabel#audio_fmt_label,QLabel#out_dev_text_label,"
    "QLabel#out_dev_text_label_2{background:transparent;border:none;color:" THEME_TEXT_DETAIL ";font-size:12px;}"
    "QLineEdit#beat_line_edit{font-size:14px;}"
    "QTabWidget::pane{border:none;}"
    "QTabBar::tab{width:180px;height:24px;border:1px solid white;color:white;background:transparent;}"
    "QTabBar::tab:selected{background:white;color:black;}"
    "QFrame#line{   border: none;   background-color: " THEME_DIVIDER_FAINT ";}"
    "QCheckBox{color:white;font-size:12px;}"
    "QCheckBox::indicator{width:16px;height:16px;border:1px solid gray;border-radius:2px;}"
    "QCheckBox::indicator:checked{border:none;image:url(:/img/tips/cb_checked_marovia);}"
    "QPushButton#cancel_bt,QPushButton#post_bt{border-radius:4px;font-size:12px;}"
    "QPushButton#cancel_bt{color:" THEME_TEXT_CANCEL ";background-color:" THEME_TITLE_BAR ";}"
    "QPushButton#post_bt{color:white;background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

// Keeps order and duplicates, so a position in the result is also the position in the engine's
// list.
QStringList ToList(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

/// A small image button inside a value box; presses go through to the box.
QPushButton* BoxIcon(QWidget* box, const char* name, const char* image, int width, int height) {
    // The button is a child of the box but not yet in its layout; callers add it there, which
    // decides its place in the row.
    auto* button = Named(new QPushButton(box), name);
    button->setFixedSize(width, height);
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("border:none;border-image:url(%1);").arg(QLatin1String(image)));
    return button;
}

/// A caption and a bordered value box with a horizontal layout, appended to `row`.
QWidget* Field(QWidget* parent, QHBoxLayout* row, const char* caption_name, const QString& caption,
               const char* box_name) {
    // The box comes back empty: callers fill it through box->layout() and can install an event
    // filter on it to make it clickable.
    row->addWidget(Named(new QLabel(caption, parent), caption_name));
    auto* box = Named(new QWidget(parent), box_name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setFixedHeight(30);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    row->addWidget(box);
    return box;
}

}  // namespace

// The entries are callables asked again at each use, so a list is as fresh as the menu that shows
// it. The dialog calls them without testing for empty ones, so a replacement has to fill all five.
AudioDeviceAccess AudioDeviceAccess::Engine() {
    AudioDeviceAccess access;
    access.output_device_names = [] { return audio::sdk::getOutputAudioDeviceNames(); };
    access.current_output_device = [] { return audio::sdk::getCurrentOutputAudioDeviceName(); };
    access.midi_input_names = [] { return audio::sdk::getMidiInputDeviceNames(); };
    access.set_midi_input = [](int index) { audio::sdk::SetMIDIInput(index); };
    access.set_output_device = [](const QString& name) { AudioControl::GetInstance()->SetOutputAudioDevice(name); };
    return access;
}

PreferencesSettingDialog::PreferencesSettingDialog(QWidget* parent, bool deviceTab)
    : PreferencesSettingDialog(parent, deviceTab, AudioDeviceAccess::Engine()) {}

// Takes the device functions as a parameter, so the device lists can come from somewhere other
// than the engine. BuildForm has to run before Load, which uses the widgets it creates.
PreferencesSettingDialog::PreferencesSettingDialog(QWidget* parent, bool deviceTab, AudioDeviceAccess devices)
    : QDialog(parent), devices_(std::move(devices)) {
    setObjectName(QStringLiteral("PreferencesSettingDialog"));
    setWindowTitle(tr("偏好设置"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(410, 380);
    setStyleSheet(QString::fromLatin1(kPreferencesSettingStyle));
    BuildForm();
    Load(deviceTab);
}

void PreferencesSettingDialog::BuildForm() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = Named(new QWidget(this), "widget");
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setFixedSize(410, 380);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title_strip = Named(new QWidget(frame), "widget_5");
    title_strip->setAttribute(Qt::WA_StyledBackground);
    title_strip->setFixedHeight(30);
    auto* title_row = new QHBoxLayout(title_strip);
    title_row->addWidget(Named(new QLabel(tr("偏好设置"), title_strip), "label"), 0, Qt::AlignCenter);
    column->addWidget(title_strip);

    tab_widget_ = Named(new QTabWidget(frame), "tab_widget");
    tab_widget_->setTabPosition(QTabWidget::North);
    tab_widget_->setTabsClosable(false);
    column->addWidget(tab_widget_);

    // "通用": defaults for new works, the synthesis format and the two switches.
    auto* general = Named(new QWidget, "tab1");
    general->setFixedHeight(240);
    auto* general_column = new QVBoxLayout(general);
    general_column->setContentsMargins(22, 12, 12, 0);
    auto* defaults_caption = Named(new QLabel(tr("默认工程信息"), general), "label_2");
    defaults_caption->setFixedHeight(20);
    general_column->addWidget(defaults_caption);

    auto* values_row = new QHBoxLayout;
    values_row->setSpacing(15);
    QWidget* bpm_box = Field(general, values_row, "label_3", tr("曲速"), "widget_13");
    auto* bpm_icon = BoxIcon(bpm_box, "pushButton", ":/img/tool_bar/bpm_icon", 14, 14);
    bpm_line_edit_ = Named(new QLineEdit(bpm_box), "bpm_line_edit");
    bpm_line_edit_->setFixedSize(50, 26);
    bpm_line_edit_->setAlignment(Qt::AlignCenter);
    bpm_box->layout()->addWidget(bpm_icon);
    bpm_box->layout()->addWidget(bpm_line_edit_);
    beat_layout_ = Field(general, values_row, "label_8", tr("拍号"), "beat_layout");
    auto* beat_icon = BoxIcon(beat_layout_, "beat_click_bt", ":/img/tool_bar/beat_icon", 14, 14);
    beat_line_edit_ = Named(new QLineEdit(beat_layout_), "beat_line_edit");
    beat_line_edit_->setMinimumWidth(48);
    beat_layout_->layout()->addWidget(beat_icon);
    beat_layout_->layout()->addWidget(beat_line_edit_);
    tone_layout_ = Field(general, values_row, "label_5", tr("调号"), "tone_layout");
    tone_layout_->setMinimumWidth(80);
    tone_text_label_ = Named(new QLabel(tone_layout_), "tone_text_label");
    tone_text_label_->setMinimumWidth(48);
    tone_text_label_->setAlignment(Qt::AlignCenter);
    tone_layout_->layout()->addWidget(tone_text_label_);
    tone_layout_->layout()->addWidget(BoxIcon(tone_layout_, "tone_click_bt", ":/img/tool_bar/down_arrow", 12, 6));
    values_row->addStretch(1);
    general_column->addLayout(values_row);

    auto* format_holder = new QWidget(general);
    format_holder->setMaximumWidth(180);
    auto* format_row = new QHBoxLayout(format_holder);
    format_row->setContentsMargins(0, 0, 0, 0);
    audio_fmt_layout_ = Field(format_holder, format_row, "label_6", tr("合成音频格式"), "audio_fmt_layout");
    audio_fmt_layout_->setMinimumWidth(100);
    audio_fmt_label_ = Named(new QLabel(audio_fmt_layout_), "audio_fmt_label");
    audio_fmt_label_->setMinimumWidth(48);
    audio_fmt_label_->setAlignment(Qt::AlignCenter);
    audio_fmt_layout_->layout()->addWidget(audio_fmt_label_);
    audio_fmt_layout_->layout()->addWidget(
        BoxIcon(audio_fmt_layout_, "audio_fmt_btn", ":/img/tool_bar/down_arrow", 12, 6));
    general_column->addWidget(format_holder);

    auto* line = Named(new QFrame(general), "line");
    line->setFixedSize(370, 1);
    line->setFrameShape(QFrame::HLine);
    general_column->addWidget(line);
    general_column->addSpacing(20);
    auto_breath_cb_ = Named(new QCheckBox(tr("自动插入呼吸"), general), "auto_breath_cb_");
    play_restore_ = Named(new QCheckBox(tr("每次播放结束后回到起始位置"), general), "play_restore");
    background_render_cb_ =
        Named(new QCheckBox(tr("编辑后在后台合成（网络慢或按流量计费时可关闭）"), general), "background_render_cb");
    general_column->addWidget(auto_breath_cb_);
    general_column->addWidget(play_restore_);
    general_column->addWidget(background_render_cb_);
    general_column->addStretch(1);
    tab_widget_->addTab(general, tr("通用"));

    // "设备": the engine's output device and MIDI input.
    auto* device = Named(new QWidget, "tab2");
    auto* device_column = new QVBoxLayout(device);
    device_column->setContentsMargins(12, 24, 0, 0);
    device_column->setSpacing(24);
    auto* hint = Named(new QLabel(tr("请选择相应的输出设备"), device), "label_4");
    hint->setAlignment(Qt::AlignCenter);
    device_column->addWidget(hint);
    // Both device rows are built from one table. box and label are addresses of members, and the
    // loop writes the created widgets back through them; without that, Load would read unset
    // pointers. A further row needs an entry here, its two members and a menu in eventFilter.
    const struct {
        const char* caption_name;
        QString caption;
        const char* box_name;
        const char* label_name;
        const char* button_name;
        QWidget** box;
        QLabel** label;
    } device_rows[] = {
        {"label_18", tr("音频输出设备"), "out_dev_layout", "out_dev_text_label", "out_dev_click_bt", &out_dev_layout_,
         &out_dev_text_label_},
        {"label_19", tr("MIDI输入设备"), "out_dev_layout_2", "out_dev_text_label_2", "out_dev_click_bt_2",
         &out_dev_layout_2_, &out_dev_text_label_2_},
    };
    for (const auto& spec : device_rows) {
        auto* row = new QHBoxLayout;
        QWidget* box = Field(device, row, spec.caption_name, spec.caption, spec.box_name);
        box->setMinimumSize(280, 30);
        auto* label = Named(new QLabel(box), spec.label_name);
        label->setMinimumWidth(220);
        box->layout()->addWidget(label);
        box->layout()->addWidget(BoxIcon(box, spec.button_name, ":/img/dialog/expand_arrow", 12, 6));
        row->addStretch(1);
        device_column->addLayout(row);
        *spec.box = box;
        *spec.label = label;
    }
    device_column->addStretch(1);
    tab_widget_->addTab(device, tr("设备"));

    auto* button_strip = Named(new QWidget(frame), "widget_17");
    button_strip->setFixedHeight(60);
    auto* buttons = new QHBoxLayout(button_strip);
    buttons->setContentsMargins(200, 0, 20, 15);
    buttons->setSpacing(20);
    cancel_bt_ = Named(new QPushButton(tr("取消"), button_strip), "cancel_bt");
    post_bt_ = Named(new QPushButton(tr("应用"), button_strip), "post_bt");
    // With auto-default off, Enter in a text field presses neither button, so finishing a value
    // cannot close the dialog by accident.
    for (QPushButton* button : {cancel_bt_, post_bt_}) {
        button->setFixedSize(86, 30);
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    column->addWidget(button_strip);

    for (QWidget* no_menu : std::initializer_list<QWidget*>{bpm_line_edit_, beat_line_edit_, tone_text_label_,
                                                            audio_fmt_label_}) {
        no_menu->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Runs once, from the constructor. The members filled here are what the menus and saveChanges work
// on later, so a setting added to the form needs its line both here and in saveChanges.
void PreferencesSettingDialog::Load(bool deviceTab) {
    connect(post_bt_, &QPushButton::clicked, this, &PreferencesSettingDialog::saveChanges);
    connect(cancel_bt_, &QPushButton::clicked, this, &PreferencesSettingDialog::onCancel);

    ModelProvider* settings = ModelProvider::GetInstance();
    auto_breath_cb_->setChecked(settings->GetSettingBool(kPreferencesGroup, "preferences_auto_breath", true));
    play_restore_->setChecked(settings->GetSettingBool(kPreferencesGroup, "preferences_last_play", false));
    // This switch is kept by BackgroundRendering, not read from the preferences group here, and
    // saveChanges hands it back there.
    background_render_cb_->setChecked(BackgroundRendering::GetInstance()->IsEnabled());

    // The validator still lets through unfinished input such as 12, which may be the start of 120;
    // FixBpm turns it into 30.0 when the field loses the focus.
    auto* bpm_range = new QDoubleValidator(number_field::kMinTempo, number_field::kMaxTempo, 1, bpm_line_edit_);
    bpm_range->setNotation(QDoubleValidator::StandardNotation);
    bpm_line_edit_->setValidator(bpm_range);
    // Five characters fit the longest value in range, 400.0.
    bpm_line_edit_->setMaxLength(5);
    number_field::AddEnterClearsFocus(bpm_line_edit_);
    bpm_ = settings->GetSettingDouble(kPreferencesGroup, "preferences_bpm", 120.0);
    bpm_line_edit_->installEventFilter(this);
    // A stored value outside the range shows as stored until it is corrected.
    bpm_line_edit_->setText(QString::number(bpm_, 'f', 1));

    // Each # is an optional digit or sign and the slash is fixed, so numerator and denominator
    // stay apart while typing.
    beat_line_edit_->setInputMask(QStringLiteral("##/##"));
    number_field::AddEnterClearsFocus(beat_line_edit_);
    // A disabled line edit lets mouse presses go on to its parent, so a click on the time
    // signature reaches beat_layout_ and opens the menu. The field takes typing only after the
    // menu's StartCustom.
    beat_line_edit_->setEnabled(false);
    beat_x_ = settings->GetSettingInt(kPreferencesGroup, "preferences_beat_x", 4);
    beat_y_ = settings->GetSettingInt(kPreferencesGroup, "preferences_beat_y", 4);
    beat_line_edit_->installEventFilter(this);
    beat_layout_->installEventFilter(this);
    RefreshBeatText();

    tone_ = settings->GetSettingString(kPreferencesGroup, "preferences_tone", QStringLiteral("-"));
    tone_text_label_->setText(tone_);
    tone_layout_->installEventFilter(this);

    audio_fmt_ = settings->GetSettingString(kPreferencesGroup, "preferences_export_audio_fmt", QStringLiteral("WAV"));
    audio_fmt_label_->setText(audio_fmt_);
    audio_fmt_layout_->installEventFilter(this);

    // A current device that is not listed is replaced by the first one: with A and B listed and C
    // current, A is shown, and Apply then sends A.
    const QString current = QString::fromStdString(devices_.current_output_device());
    const QStringList outputs = ToList(devices_.output_device_names());
    // With no output device at all the field stays empty and Apply has nothing to send.
    output_device_ = outputs.contains(current) ? current : outputs.value(0);
    out_dev_text_label_->setText(AudioControl::DeviceLabel(output_device_));

    const QStringList midi_inputs = ToList(devices_.midi_input_names());
    // The first input is shown without being put into midi_input_; saveChanges falls back to the
    // first entry too, so field and Apply agree.
    out_dev_text_label_2_->setText(midi_inputs.isEmpty() ? tr("没有MIDI设备") : midi_inputs.first());

    out_dev_layout_->installEventFilter(this);
    out_dev_layout_2_->installEventFilter(this);

    // The indexes follow the order of the addTab calls in BuildForm.
    tab_widget_->setCurrentIndex(deviceTab ? 1 : 0);
}

// Pads single digits to fill the five positions of the input mask, which keeps the slash in the
// third: 4 and 4 give " 4/4 ", 12 and 8 give "12/8 ".
void PreferencesSettingDialog::RefreshBeatText() {
    QString numerator = QString::number(beat_x_);
    QString denominator = QString::number(beat_y_);
    if (numerator.size() == 1) {
        numerator.prepend(u' ');
    }
    if (denominator.size() == 1) {
        denominator.append(u' ');
    }
    beat_line_edit_->setText(numerator + u'/' + denominator);
}

// Shared by the menu choice, the typed field and Apply. The members take what
// NormalizeTimeSignature returns, not the raw input, and the text is rewritten from them, so field
// and members agree afterwards.
void PreferencesSettingDialog::ParseBeat(const QString& text) {
    const QStringList parts = text.split(u'/');
    // value() gives an empty string for a missing part, and text that does not parse reads as 0,
    // so "3/" goes in as 3 and 0.
    const TimeSignatureInput input = NormalizeTimeSignature(static_cast<int>(parts.value(0).trimmed().toDouble()),
                                                            static_cast<int>(parts.value(1).trimmed().toDouble()));
    beat_x_ = input.numerator;
    beat_y_ = input.denominator;
    if (input.denominator_replaced) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kSuccess, tr(kBeatUnitToast));  // a correction: the edit applies with 4
    }
    RefreshBeatText();
}

// Running it twice changes nothing, so both the focus-out handler and saveChanges may call it. 500
// becomes 400.0 and 12 becomes 30.0.
void PreferencesSettingDialog::FixBpm() {
    bpm_ = number_field::ClampTempo(bpm_line_edit_->text().toDouble());
    bpm_line_edit_->setText(QString::number(bpm_, 'f', 1));
}

// Receives the events of the widgets Load registered; watched tells text fields and menu boxes
// apart. Focus-out events are not swallowed: they go on to the base class below, so the line edits
// still do their own handling.
bool PreferencesSettingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == bpm_line_edit_) {
            FixBpm();
        } else if (watched == beat_line_edit_) {
            ParseBeat(beat_line_edit_->text());
            // Back to plain display, so the next click reaches the box again and opens the menu.
            beat_line_edit_->setEnabled(false);
        }
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Maps each clickable box to the method that opens its menu. A new box needs an entry here
        // as well as its installEventFilter call in Load.
        const struct {
            QWidget* box;
            void (PreferencesSettingDialog::*open)();
        } boxes[] = {
            {beat_layout_, &PreferencesSettingDialog::ShowBeatMenu},
            {tone_layout_, &PreferencesSettingDialog::ShowToneMenu},
            {out_dev_layout_, &PreferencesSettingDialog::ShowOutputDeviceMenu},
            {out_dev_layout_2_, &PreferencesSettingDialog::ShowMIDIMenu},
            {audio_fmt_layout_, &PreferencesSettingDialog::ShowAudioFmtMenu},
        };
        for (const auto& entry : boxes) {
            if (watched == entry.box) {
                (this->*entry.open)();
                // Consumes the press, so it does not travel on to the box or its parents.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The menu is shown without blocking: this returns at once and the choice arrives later through
// one of the two signals.
void PreferencesSettingDialog::ShowBeatMenu() {
    auto* menu = new MenuSetBeat(this, beat_line_edit_->displayText(), CurrentWork().get());
    connect(menu, &MenuSetBeat::SelectBeat, this, [this](const QString& beat) { ParseBeat(beat); });
    connect(menu, &MenuSetBeat::StartCustom, this, [this] {
        // Enabled first, since a disabled widget cannot take the focus. Typing ends when that
        // focus goes, which is where eventFilter parses the text.
        beat_line_edit_->setEnabled(true);
        beat_line_edit_->setFocus(Qt::OtherFocusReason);
    });
    menu->move(QCursor::pos());
    menu->show();
}

void PreferencesSettingDialog::ShowToneMenu() {
    auto* menu = new MenuSetTone(this, tone_text_label_->text(), CurrentWork().get());
    connect(menu, &MenuSetTone::SetTone, this, [this](const QString& tone) {
        tone_ = tone;
        tone_text_label_->setText(tone);
    });
    menu->move(QCursor::pos());
    menu->show();
}

void PreferencesSettingDialog::ShowAudioFmtMenu() {
    auto* menu = new MenuSetAudioFmt(this, audio_fmt_label_->text());
    connect(menu, &MenuSetAudioFmt::SetAudioFmt, this, [this](const QString& format) {
        audio_fmt_ = format;
        audio_fmt_label_->setText(format);
        // Takes effect for rendering at once, applied or not.
        AppConfigCenter::GetInstance()->set_export_audio_format(format);
    });
    menu->move(QCursor::pos());
    menu->show();
}

void PreferencesSettingDialog::ShowOutputDeviceMenu() {
    const QStringList names = ToList(devices_.output_device_names());
    // The labels keep the order of names, entry for entry. The chosen place is what identifies the
    // device later, so sorting or skipping labels would select the wrong one.
    QStringList labels;
    for (const QString& name : names) {
        labels.append(AudioControl::DeviceLabel(name));
    }
    auto* menu = new MenuCommon(200, this);
    menu->SetItems(labels, static_cast<int>(names.indexOf(output_device_)));
    connect(menu, &QMenu::triggered, this, &PreferencesSettingDialog::onDeviceChange);
    menu->move(QCursor::pos());
    menu->show();
}

void PreferencesSettingDialog::ShowMIDIMenu() {
    LOG(INFO) << "zerlin::PreferencesSettingDialog::ShowMIDIMenu";
    const QStringList names = ToList(devices_.midi_input_names());
    if (names.isEmpty()) {
        return;
    }
    auto* menu = new MenuCommon(200, this);
    // Gives -1 while no input has been picked or when the picked one is gone. saveChanges looks
    // the index up again, so this value serves the menu.
    midi_index_ = static_cast<int>(names.indexOf(midi_input_));
    menu->SetItems(names, midi_index_);
    connect(menu, &QMenu::triggered, this, &PreferencesSettingDialog::onMIDIChange);
    menu->move(QCursor::pos());
    menu->show();
}

void PreferencesSettingDialog::onDeviceChange(QAction* action) {
    // The menu shows labels: the device is the one at the chosen place.
    const QStringList names = ToList(devices_.output_device_names());
    // The position within the action group gives the index; an action without a group falls back
    // to matching its text with the raw names. If that finds nothing, value() returns the action's
    // text itself. With three devices and the second label chosen, index 1 picks the second raw
    // name.
    const int index = action->actionGroup() != nullptr ? static_cast<int>(action->actionGroup()->actions().indexOf(action))
                                                       : static_cast<int>(names.indexOf(action->text()));
    output_device_ = names.value(index, action->text());
    out_dev_text_label_->setText(AudioControl::DeviceLabel(output_device_));
}

void PreferencesSettingDialog::onMIDIChange(QAction* action) {
    DLOG(INFO) << "zerlin::PreferencesSettingDialog::onMIDIChange";
    // MIDI entries show the raw names, so the text itself identifies the input, unlike in the
    // output menu with its labels.
    midi_input_ = action->text();
    out_dev_text_label_2_->setText(midi_input_);
}

void PreferencesSettingDialog::saveChanges() {
    ModelProvider* settings = ModelProvider::GetInstance();
    settings->SetSetting(kPreferencesGroup, "preferences_auto_breath", auto_breath_cb_->isChecked());
    const bool last_play = play_restore_->isChecked();
    settings->SetSetting(kPreferencesGroup, "preferences_last_play", last_play);
    AudioControl::GetInstance()->SetPlayFromLastPos(last_play);
    BackgroundRendering::GetInstance()->SetEnabled(background_render_cb_->isChecked());
    // The field may still have the focus here, so the correction cannot be left to eventFilter
    // alone; without it an outdated bpm_ could be stored.
    FixBpm();
    settings->SetSetting(kPreferencesGroup, "preferences_bpm", bpm_);
    ParseBeat(beat_line_edit_->text());
    settings->SetSetting(kPreferencesGroup, "preferences_beat_x", beat_x_);
    settings->SetSetting(kPreferencesGroup, "preferences_beat_y", beat_y_);
    settings->SetSetting(kPreferencesGroup, "preferences_tone", tone_);
    settings->SetSetting(kPreferencesGroup, "preferences_export_audio_fmt", audio_fmt_);
    if (!output_device_.isEmpty()) {
        devices_.set_output_device(output_device_);
    }
    // Fetched again because set_midi_input takes an index, and positions may have changed since
    // the dialog opened.
    const QStringList midi_inputs = ToList(devices_.midi_input_names());
    // With nothing picked, the first input is used, as Load displayed it.
    if (midi_input_.isEmpty() && !midi_inputs.isEmpty()) {
        midi_input_ = midi_inputs.first();
    }
    midi_index_ = static_cast<int>(midi_inputs.indexOf(midi_input_));
    // An input unplugged in the meantime gives -1, and then no index is sent.
    if (midi_index_ >= 0) {
        devices_.set_midi_input(midi_index_);
    }
    accept();
}

// Writes nothing to the settings. Escape closes the dialog through QDialog::reject() without this
// slot.
void PreferencesSettingDialog::onCancel() { reject(); }

}  // namespace zerlin
