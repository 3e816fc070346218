/*
 * Runs the audio export form from the first choice to the end of the run. InitSettingView fills
 * the form from setting_, and the slots write a changed choice straight back to it. OnConfirm
 * checks name and folder, asks about existing files, shows the notices and then starts flow_. The
 * flow's signals drive the progress window through ShowStage, ShowFailure and FinishExport.
 * progress_window_ becomes null once the run has finished or the form is cancelled, so the
 * handlers test it before use.
 */
#include "view/dialog/export_audio_setting_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/export_request.h"
#include "center/app_config_center.h"
#include "interchange/audio_export_flow.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/dialog_look.h"
#include "view/dialog/export_audio_progress_dialog.h"
#include "view/dialog/export_notice_dialogs.h"
#include "view/dialog/file_chooser.h"
#include "view/theme/palette.h"
#include "view/widget/menu_common.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

namespace {

constexpr char kCaptionStyle[] = "color:" THEME_TEXT_CAPTION ";font-size:12px;";
constexpr char kRadioStyle[] =
    "QRadioButton{color:" THEME_TEXT ";font-size:12px;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QRadioButton::indicator:checked{image:url(:img/tips/radio_check1);}"
    "QRadioButton::indicator:unchecked{image:url(:img/tips/radio_uncheck1);}";
// Bare declarations without a selector, because they are used in two ways: appended to the name
// field's own sheet, and wrapped in a #name rule for the choice boxes.
constexpr char kBoxStyle[] = "background-color:" THEME_HEAD_BAR ";border-radius:4px;border:1px solid " THEME_FIELD_BORDER ";";

// One set of replacements for all dialogs of this class, created at the first call. An empty
// member means that the real dialog is used.
ExportAudioSettingDialog::ModalSeams& AudioSeams() {
    static ExportAudioSettingDialog::ModalSeams seams;
    return seams;
}

// The label of an option is its first key, so an entry must not be empty. The list order is kept,
// since the menus turn a position back into an index.
QStringList Labels(const AppConfigCenter::OptionList& options) {
    QStringList labels;
    for (const auto& option : options) {
        labels.append(option.firstKey());
    }
    return labels;
}

// Gives an empty text for an index outside the list, so a stored index that no longer fits shows a
// blank box. With three options, index 2 gives the last label and 3 gives nothing.
QString LabelAt(const AppConfigCenter::OptionList& options, int index) {
    return index >= 0 && index < options.size() ? options.at(index).firstKey() : QString();
}

// Turns a chosen menu entry back into its option index. This holds as long as the menu puts its
// entries into one action group in list order. A null action, or one without a group, gives -1,
// which the slots treat as no choice.
int PositionInGroup(QAction* action) {
    return action && action->actionGroup() ? static_cast<int>(action->actionGroup()->actions().indexOf(action)) : -1;
}

QLabel* Caption(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // The fixed width lines up the controls of all rows behind their captions.
    label->setFixedWidth(60);
    label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    return label;
}

// Returns the row widget and hands its layout back through `layout`. The caller still has to add
// the row to the column.
QWidget* Row(const QString& name, QWidget* parent, QHBoxLayout** layout) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(10);
    return row;
}

QRadioButton* Radio(const QString& text, const QString& name, QWidget* parent) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(name);
    radio->setStyleSheet(QString::fromLatin1(kRadioStyle));
    return radio;
}

}  // namespace

// Replaces the whole set, so a member left empty goes back to the real dialog. The set stays in
// force for later dialogs until the next call.
void ExportAudioSettingDialog::SetModalSeamsForTest(ModalSeams seams) { AudioSeams() = std::move(seams); }

// flow_ is constructed from setting_, so setting_ has to be declared before it in the class. The
// flow asks the lambda whether the user has cancelled; without a progress window the answer is no.
ExportAudioSettingDialog::ExportAudioSettingDialog(Document& document, QString ai_tag_path, QString aigc_id,
                                                   QString aigc_text, QWidget* parent)
    : QDialog(parent),
      setting_(*AppConfigCenter::GetInstance()->GetExportSetting()),
      flow_(new AudioExportFlow(
          document, setting_, std::move(ai_tag_path), std::move(aigc_id), std::move(aigc_text),
          [this] { return progress_window_ && progress_window_->cancelled(); }, this)) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Runs before the connections below, so that filling in the radios does not call the slots and
    // write the values back.
    InitSettingView();

    // textEdited reports typing and not setText(), so filling the field from code does not reach
    // OnNameEdited.
    connect(name_edit_, &QLineEdit::textEdited, this, &ExportAudioSettingDialog::OnNameEdited);
    // Both radios of a group report a switch, so a slot runs twice for one click. It ignores which
    // radio sent the signal and reads the checked state, so both calls write the same number.
    for (auto [group, chosen] : {std::pair{range_group_, &ExportAudioSettingDialog::OnRangeChosen},
                                 std::pair{track_group_, &ExportAudioSettingDialog::OnTrackModeChosen},
                                 std::pair{channel_group_, &ExportAudioSettingDialog::OnChannelsChosen}}) {
        for (QAbstractButton* radio : group->buttons()) {
            connect(radio, &QAbstractButton::toggled, this, chosen);
        }
    }
    connect(choose_folder_button_, &QPushButton::clicked, this, &ExportAudioSettingDialog::ChooseSaveFolder);
    connect(confirm_button_, &QPushButton::clicked, this, &ExportAudioSettingDialog::OnConfirm);
    connect(cancel_button_, &QPushButton::clicked, this, &ExportAudioSettingDialog::OnCancel);

    connect(flow_, &AudioExportFlow::StageChanged, this, &ExportAudioSettingDialog::ShowStage);
    // A percentage can arrive after the window has been given up, hence the test.
    connect(flow_, &AudioExportFlow::ProgressChanged, this, [this](int percent) {
        if (progress_window_) {
            progress_window_->SetProgress(percent);
        }
    });
    connect(flow_, &AudioExportFlow::AttemptFailed, this, &ExportAudioSettingDialog::ShowFailure);
    connect(flow_, &AudioExportFlow::Succeeded, this, &ExportAudioSettingDialog::FinishExport);
}

ExportAudioSettingDialog::~ExportAudioSettingDialog() = default;

// Creates the widgets in their order from top to bottom, with neutral contents; InitSettingView
// puts in the stored values afterwards. The boxes made here do not react to clicks until
// InitSettingView installs the event filter.
void ExportAudioSettingDialog::BuildForm() {
    setObjectName(QStringLiteral("zerlin__ExportAudioSettingDialog"));
    setModal(true);
    setFixedSize(410, 444);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    title_label_ = new QLabel(tr("导出设置"), this);
    title_label_->setObjectName(QStringLiteral("label"));
    title_label_->setFixedHeight(36);
    title_label_->setAlignment(Qt::AlignCenter);
    title_label_->setStyleSheet(QStringLiteral(
        "color:" THEME_TEXT ";font-size:12px;background-color:" THEME_BASE ";border-top-left-radius:4px;"
        "border-top-right-radius:4px;"));
    outer->addWidget(title_label_);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral(
        "#body{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    outer->addWidget(body, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(18);

    // Reused for several rows: a call of Row() overwrites it, so a row's widgets must be added
    // before the next row is made.
    QHBoxLayout* row = nullptr;
    QWidget* name_row = Row(QStringLiteral("file_name_widget"), body, &row);
    name_row->setFixedSize(370, 20);
    row->addWidget(Caption(tr("文件名称"), QStringLiteral("label_14"), name_row));
    name_edit_ = new QLineEdit(name_row);
    name_edit_->setObjectName(QStringLiteral("file_name_edit"));
    name_edit_->setFixedHeight(20);
    name_edit_->setMaxLength(256);
    name_edit_->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:12px;") + QString::fromLatin1(kBoxStyle));
    row->addWidget(name_edit_);
    column->addWidget(name_row);

    QWidget* folder_row = Row(QStringLiteral("file_sel_widget"), body, &row);
    row->addWidget(Caption(tr("存储位置"), QStringLiteral("label_13"), folder_row));
    auto* folder_box = new QWidget(folder_row);
    folder_box->setObjectName(QStringLiteral("widget_10"));
    folder_box->setFixedHeight(20);
    auto* folder_layout = new QHBoxLayout(folder_box);
    folder_layout->setContentsMargins(0, 0, 0, 0);
    folder_label_ = new QLabel(folder_box);
    folder_label_->setObjectName(QStringLiteral("file_path_label"));
    folder_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:12px;"));
    choose_folder_button_ = new QPushButton(folder_box);
    choose_folder_button_->setObjectName(QStringLiteral("file_save_bt"));
    choose_folder_button_->setFixedSize(14, 14);
    choose_folder_button_->setIcon(QIcon(QStringLiteral(":/img/tips/select_file")));
    choose_folder_button_->setIconSize(QSize(12, 12));
    choose_folder_button_->setAutoDefault(false);
    choose_folder_button_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    folder_layout->addWidget(folder_label_, 1);
    folder_layout->addWidget(choose_folder_button_);
    row->addWidget(folder_box, 1);
    column->addWidget(folder_row);

    // Builds one caption with two radios and returns their group. The first radio gets id 0 and
    // starts checked, the second gets id 1, which matches the 0 and 1 that the slots store. The
    // radios come back through the pointers, which the slots need to read them.
    auto radio_row = [&](const QString& name, const QString& caption, const QString& caption_name,
                         QRadioButton** first, const QString& first_text, const QString& first_name,
                         QRadioButton** second, const QString& second_text, const QString& second_name) {
        QHBoxLayout* layout = nullptr;
        QWidget* widget = Row(name, body, &layout);
        layout->addWidget(Caption(caption, caption_name, widget));
        *first = Radio(first_text, first_name, widget);
        *second = Radio(second_text, second_name, widget);
        (*first)->setChecked(true);
        layout->addWidget(*first);
        layout->addWidget(*second);
        layout->addStretch();
        column->addWidget(widget);
        auto* group = new QButtonGroup(this);
        group->addButton(*first, 0);
        group->addButton(*second, 1);
        return group;
    };
    range_group_ = radio_row(QStringLiteral("cb1_wdiget"), tr("导出范围"), QStringLiteral("label_3"), &whole_song_radio_,
                             tr("全部"), QStringLiteral("cb1_1_bt"), &loop_range_radio_, tr("选中区域"),
                             QStringLiteral("cb1_2_bt"));
    track_group_ = radio_row(QStringLiteral("cb2_widget"), tr("导出轨道"), QStringLiteral("label_5"), &merged_radio_,
                             tr("合并"), QStringLiteral("cb2_1_bt"), &per_track_radio_, tr("分轨"), QStringLiteral("cb2_2_bt"));
    channel_group_ = radio_row(QStringLiteral("cb3_widget"), tr("声道"), QStringLiteral("label_6"), &mono_radio_,
                               tr("单声道"), QStringLiteral("cb3_1_bt"), &stereo_radio_, tr("立体声"),
                               QStringLiteral("cb3_2_bt"));

    auto* line = new QFrame(body);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setMaximumSize(380, 1);
    line->setStyleSheet(QStringLiteral("background-color:" THEME_EXPORT_SEPARATOR ";border:none;"));
    column->addWidget(line);

    // Builds one caption with a box that looks like a combo box but is a plain widget with a text
    // and an arrow. Returns the box, since eventFilter recognises clicks by it, and gives the text
    // label back through `text`.
    auto choice_row = [&](const QString& name, const QString& caption, const QString& caption_name,
                          const QString& box_name, const QString& text_name, const QString& arrow_name,
                          QLabel** text) {
        QHBoxLayout* layout = nullptr;
        QWidget* widget = Row(name, body, &layout);
        layout->addWidget(Caption(caption, caption_name, widget));
        auto* box = new QWidget(widget);
        box->setObjectName(box_name);
        box->setFixedSize(126, 20);
        box->setAttribute(Qt::WA_StyledBackground);
        // The #name selector confines the border to the box; a bare rule would also reach the
        // labels inside it.
        box->setStyleSheet(QStringLiteral("#%1{%2}").arg(box_name, QString::fromLatin1(kBoxStyle)));
        auto* box_layout = new QHBoxLayout(box);
        box_layout->setContentsMargins(8, 0, 8, 0);
        *text = new QLabel(box);
        (*text)->setObjectName(text_name);
        (*text)->setStyleSheet(QStringLiteral("color:" THEME_TEXT ";font-size:12px;border:none;"));
        auto* arrow = new QLabel(box);
        arrow->setObjectName(arrow_name);
        arrow->setPixmap(QPixmap(QStringLiteral(":/img/dialog/expand_arrow")));
        arrow->setStyleSheet(QStringLiteral("border:none;"));
        box_layout->addWidget(*text, 1);
        box_layout->addWidget(arrow);
        layout->addWidget(box);
        layout->addStretch();
        column->addWidget(widget);
        return box;
    };
    format_box_ = choice_row(QStringLiteral("cbox1_widget"), tr("格式"), QStringLiteral("label_7"),
                                      QStringLiteral("cbox1_parent_layout"), QStringLiteral("cbox1_text1_label"),
                                      QStringLiteral("label_10"), &format_label_);
    quality_box_ = choice_row(QStringLiteral("cbox2_widget"), tr("比特率"), QStringLiteral("label_8"),
                                      QStringLiteral("cbox2_parent_layout"), QStringLiteral("cbox2_text1_label"),
                                      QStringLiteral("label_11"), &quality_label_);
    // Finds the caption by the name passed just above, so the two strings must stay equal. The
    // box's parent is its row widget, which holds the caption too.
    quality_caption_ = quality_box_->parentWidget()->findChild<QLabel*>(QStringLiteral("label_8"));
    sample_rate_box_ = choice_row(QStringLiteral("cbox3_widget"), tr("采样率"), QStringLiteral("label_9"),
                                      QStringLiteral("cbox3_parent_layout"), QStringLiteral("cbox3_text1_label"),
                                      QStringLiteral("label_12"), &sample_rate_label_);
    column->addStretch();

    auto* buttons = new QWidget(body);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(20, 20, 0, 20);
    button_row->addStretch();
    // The order of the returned pair is cancel, then confirm, and the tie must follow it.
    std::tie(cancel_button_, confirm_button_) = dialog_look::AddCancelPostButtons(button_row, buttons, QSize(86, 30));
    cancel_button_->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_TEXT_CANCEL ";background-color:" THEME_BUTTON_SECONDARY ";border:none;border-radius:4px;font-size:14px;}"));
    confirm_button_->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_TEXT ";background-color:" THEME_ACCENT ";border:none;border-radius:4px;font-size:14px;}"));
    // Covers the main Return key. The keypad's Enter is a different key in Qt and is answered
    // through the default button.
    confirm_button_->setShortcut(QKeySequence(Qt::Key_Return));
    // Return confirms wherever the focus is, the name field included.
    confirm_button_->setDefault(true);
    column->addWidget(buttons);
}

// Fills the form from setting_ and repairs what cannot be used: a folder that does not exist
// becomes the desktop, and an empty name becomes the default one. Both repairs are written back to
// setting_, so the form and the export agree. A stored flag of 1 checks the second radio of its
// pair, any other number the first.
void ExportAudioSettingDialog::InitSettingView() {
    for (QWidget* box : {format_box_, quality_box_, sample_rate_box_}) {
        box->setEnabled(true);
        // The boxes are plain widgets without a click signal; the filter is what opens their
        // menus.
        box->installEventFilter(this);
    }
    progress_window_ = new ExportAudioProgressDialog(this);
    // Without its window no one watches the run: the engine's end then writes nothing.
    connect(progress_window_, &QObject::destroyed, flow_, &AudioExportFlow::Abandon);

    format_label_->setText(AudioExportFlow::FormatName(setting_.format_index()));
    // The quality index counts within the list of the current format, so the label has to be
    // looked up with both indices.
    quality_label_->setText(LabelAt(AudioExportFlow::FormatOptions(setting_.format_index()), setting_.quality_index()));
    ShowQualityCaption();
    sample_rate_label_->setText(LabelAt(AppConfigCenter::GetSampleRateTable(), setting_.sample()));

    // An empty folder counts as the current directory, which exists; the confirm asks for one.
    if (!QDir(setting_.save_path()).exists()) {
        setting_.set_save_path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    }
    folder_label_->setText(setting_.save_path());

    if (setting_.name().isEmpty()) {
        setting_.set_name(AudioExportFlow::DefaultName());
    }
    // The field shows the very name the files get, never a second guess from the project path.
    name_edit_->setText(setting_.name());

    (setting_.is_range() == 1 ? loop_range_radio_ : whole_song_radio_)->setChecked(true);
    (setting_.is_sub_track() == 1 ? per_track_radio_ : merged_radio_)->setChecked(true);
    (setting_.is_single_track() == 1 ? stereo_radio_ : mono_radio_)->setChecked(true);
}

// ==== Choices

void ExportAudioSettingDialog::OnNameEdited(const QString& text) { setting_.set_name(text); }

// 0 stands for the whole song and 1 for the selected range, the same reading InitSettingView uses.
void ExportAudioSettingDialog::OnRangeChosen() { setting_.set_is_range(whole_song_radio_->isChecked() ? 0 : 1); }

void ExportAudioSettingDialog::OnTrackModeChosen() { setting_.set_is_sub_track(merged_radio_->isChecked() ? 0 : 1); }

// Despite the setter's name, 1 means stereo and 0 means mono. InitSettingView reads it the same
// way, so both places must change together.
void ExportAudioSettingDialog::OnChannelsChosen() { setting_.set_is_single_track(mono_radio_->isChecked() ? 0 : 1); }

void ExportAudioSettingDialog::ChooseSaveFolder() {
    const QString folder =
        AudioSeams().choose_folder
            ? AudioSeams().choose_folder()
            : FileChooser::ChooseFolder(nullptr, tr("选择导出目录"), setting_.save_path());
    // An empty path means that no folder was chosen; the old one stays in the label and in the
    // setting.
    if (folder.isEmpty()) {
        return;
    }
    folder_label_->setText(folder);
    setting_.set_save_path(folder);
    // A failure that the folder caused is over once a folder that takes files is chosen.
    if (progress_window_ && progress_window_->ShowsFailure() &&
        AudioExportFlow::WriteProblem(folder, {}, 0).isEmpty()) {
        progress_window_->hide();
    }
}

// Opens a menu at the mouse position and returns at once, because show() does not wait. The choice
// arrives later through `slot`, which has to work out the index from the action. `marked` is the
// index of the current option.
void ExportAudioSettingDialog::PopUpMenu(const QStringList& items, int marked,
                                         void (ExportAudioSettingDialog::*slot)(QAction*)) {
    auto* menu = new MenuCommon(110, this);
    menu->SetItems(items, marked);
    connect(menu, &QMenu::triggered, this, slot);
    menu->move(QCursor::pos());
    menu->show();
}

void ExportAudioSettingDialog::ShowFormatMenu() {
    QStringList names;
    // Lists the formats in table order, so that an entry's position is also its format index.
    for (int i = 0; i < AppConfigCenter::GetFormatTable().size(); ++i) {
        names.append(AudioExportFlow::FormatName(i));
    }
    PopUpMenu(names, setting_.format_index(), &ExportAudioSettingDialog::OnFormatChosen);
}

void ExportAudioSettingDialog::ShowQualityMenu() {
    // The list depends on the format chosen at this moment, so it is built anew for each opening.
    PopUpMenu(Labels(AudioExportFlow::FormatOptions(setting_.format_index())), setting_.quality_index(),
              &ExportAudioSettingDialog::OnQualityChosen);
}

void ExportAudioSettingDialog::ShowSampleRateMenu() {
    PopUpMenu(Labels(AppConfigCenter::GetSampleRateTable()), setting_.sample(),
              &ExportAudioSettingDialog::OnSampleRateChosen);
}

// Changing the format also resets the quality, because an index from the old list may mean
// something else in the new one. Picking the current format again returns early and so keeps the
// chosen quality. For example, going from format 0 to 2 sets quality 1, and going back sets
// quality 0.
void ExportAudioSettingDialog::OnFormatChosen(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0 || index == setting_.format_index()) {
        return;
    }
    setting_.set_format_index(index);
    format_label_->setText(action->text());
    // WAV starts at 24 bit; the compressed formats at their first bit rate.
    setting_.set_quality_index(index == 2 ? 1 : 0);
    quality_label_->setText(LabelAt(AudioExportFlow::FormatOptions(index), setting_.quality_index()));
    // Reads the format from setting_, so it must come after the new index has been stored.
    ShowQualityCaption();
}

void ExportAudioSettingDialog::ShowQualityCaption() {
    // WAV's list holds sample depths, the others' bit rates: the row says which.
    if (quality_caption_ != nullptr) {
        const bool wav = ExportFormatOf(setting_.format_index()) == ExportFormat::kWav;
        quality_caption_->setText(wav ? tr("位深") : tr("比特率"));
    }
}

void ExportAudioSettingDialog::OnQualityChosen(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0) {
        return;
    }
    // The index is valid for the current format only; OnFormatChosen replaces it when the format
    // changes.
    setting_.set_quality_index(index);
    quality_label_->setText(action->text());
}

void ExportAudioSettingDialog::OnSampleRateChosen(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0) {
        return;
    }
    setting_.set_sample(index);
    sample_rate_label_->setText(action->text());
}

// Serves the three choice boxes. A left press opens the matching menu and is consumed, while other
// events go on to the box. Events of other objects are left to QDialog.
bool ExportAudioSettingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != format_box_ && watched != quality_box_ && watched != sample_rate_box_) {
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return false;
    }
    watched == format_box_ ? ShowFormatMenu() : watched == quality_box_ ? ShowQualityMenu() : ShowSampleRateMenu();
    return true;
}

// Centres the dialog over the window that owns it, or on the screen when there is no visible
// owner. For an owner frame at (100, 100) of 1200 x 800 the centre is (699, 499); less half of 410
// x 444, the dialog lands at (494, 277). OnConfirm hides and shows the dialog again, so this also
// runs then and undoes a move by the user.
void ExportAudioSettingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QRect over;
    // The parent may be a widget inside a window, so its top-level window is what counts.
    if (const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        owner != nullptr && owner->isVisible()) {
        over = owner->frameGeometry();
    } else if (const QScreen* shown = screen()) {
        over = shown->availableGeometry();
    }
    if (!over.isEmpty()) {
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
}

// ==== Confirm and notices

int ExportAudioSettingDialog::RunModal(QDialog* dialog) {
    // A replacement gets the dialog and supplies the result in place of exec(), so no event loop
    // has to run.
    if (AudioSeams().run) {
        return AudioSeams().run(dialog);
    }
    return dialog->exec();
}

// Goes through the questions in a fixed order, and the run starts only at the end. An empty folder
// or name shows a toast, and a refused overwrite just returns; in both cases the form stays open.
// The first notice leads straight to Start(true) when it returns 1; any other result leads to the
// second question.
void ExportAudioSettingDialog::OnConfirm() {
    if (setting_.save_path().isEmpty() || setting_.name().isEmpty()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("路径或文件名不能为空哦"));
        return;
    }
    // One question for all the files this export would replace, merged or per track.
    const std::vector<AudioExportFlow::Target> targets = flow_->Targets();
    const bool any_exists = std::any_of(targets.begin(), targets.end(), [](const AudioExportFlow::Target& target) {
        return QFile::exists(target.path);
    });
    if (any_exists) {
        // exec() deletes this dialog itself because of its delete-on-close attribute, which leaves
        // the QPointer null and the delete below without effect. A replaced `run` may leave the
        // dialog alive, and then the delete frees it.
        QPointer<QDialog> confirm = new CommonConfirmDialog(nullptr);
        const int answer = RunModal(confirm);
        delete confirm.data();
        if (answer == 0) {
            return;
        }
    }
    // Takes the form off the screen while the notices are up. hide() does not delete it, but it
    // would end a running exec(), so this dialog has to be opened with show() or open().
    hide();
    ExportHintDialog hint(nullptr);
    if (RunModal(&hint) == 1) {
        // The form comes back before the run starts, because the progress window is its child and
        // blocks it during the export.
        show();
        flow_->Start(true);
        return;
    }
    AskUnlabelledExport();
}

// The second question, asked when the first notice was not answered with 1. The form is shown
// again whatever the answer; only 1 starts the run, with false, and any other answer returns the
// user to the form with nothing started.
void ExportAudioSettingDialog::AskUnlabelledExport() {
    ExportNoTagDialog statement(nullptr);
    const int answer = RunModal(&statement);
    show();
    if (answer == 1) {
        flow_->Start(false);
    }
}

// ==== The run, as the progress window shows it

void ExportAudioSettingDialog::ShowStage(int stage) {
    if (!progress_window_) {
        return;
    }
    // open() shows the window as window-modal, and its showEvent notes that, so SetState(0) then
    // finds nothing to change. If a failure is still on show, open() brings no new show event; the
    // noted modality stays non-modal, and SetState(0) hides and shows the window again to block
    // the form.
    if (stage == 0) {
        progress_window_->open();
    }
    progress_window_->SetState(stage);
}

void ExportAudioSettingDialog::ShowFailure(const QString& reason) {
    if (progress_window_) {
        // The reason must be set first, because SetState(2) builds its text from it. After a
        // cancel SetState(2) just hides the window, so no failure is reported to a user who
        // stopped the run.
        progress_window_->SetFailureReason(reason);
        progress_window_->SetState(2);
    }
}

// Hands the progress window over to this dialog's parent before accept(), since as a child it
// would be destroyed together with this dialog. progress_window_ is cleared first, so later
// signals of the flow no longer touch the window.
void ExportAudioSettingDialog::FinishExport() {
    if (progress_window_) {
        ExportAudioProgressDialog* progress = progress_window_;
        progress_window_ = nullptr;
        // The word that it is done outlives this dialog: it goes to the window below.
        disconnect(progress, &QObject::destroyed, flow_, nullptr);
        // setParent() without flags would turn the bar into an embedded child widget; passing its
        // flags keeps it a window of its own. The call also hides it, and ShowDone shows it again.
        progress->setParent(parentWidget(), progress->windowFlags());
        QStringList names;
        for (const std::string& path : flow_->output_paths()) {
            // Keeps the last part of the path, so /music/song.wav is listed as song.wav.
            names.append(QFileInfo(QString::fromStdString(path)).fileName());
        }
        progress->ShowDone(names, setting_.save_path());
    }
    accept();
}

// Stores the export setting even though the form is cancelled. The flow is abandoned before the
// progress window goes, and that window's destroyed signal is still connected to Abandon, so
// Abandon has to bear a second call.
void ExportAudioSettingDialog::OnCancel() {
    AppConfigCenter::GetInstance()->SaveExportSetting();
    // A running engine export goes on; its end writes nothing.
    flow_->Abandon();
    if (progress_window_) {
        ExportAudioProgressDialog* progress = progress_window_;
        // Cleared before the window is closed, so a stage or percentage that still arrives is
        // dropped by the null tests.
        progress_window_ = nullptr;
        progress->reject();
    }
    reject();
}

}  // namespace zerlin
