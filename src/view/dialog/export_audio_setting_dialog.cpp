#include "view/dialog/export_audio_setting_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <tuple>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "common/file_name_chars.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/network/bean_convert_utils.h"
#include "tools/aigc_tag_writer.h"
#include "tools/song_length.h"
#include "tools/staged_targets.h"
#include "tools/work_lyric_text.h"
#include "util/app_paths.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/export_audio_progress_dialog.h"
#include "view/dialog/export_notice_dialogs.h"
#include "view/dialog/file_chooser.h"
#include "view/widget/menu_common.h"
#include "view/widget/zl_toast.h"
#include "works/bean/track.h"
#include "works/bean/work.h"
#include "util/worker_pool.h"

namespace zerlin {

namespace {

constexpr char kReasonRendering[] = "导出失败：AI合成失败";
constexpr char kReasonSubmit[] = "导出信息提交失败，页面停留超时，请关闭后重新打开";
constexpr char kReasonEngine[] = "导出失败：AudioSDK导出返回失败";
constexpr char kReasonPrepend[] = "导出失败：音频标识添加失败";
constexpr char kReasonTags[] = "导出失败：AIGC元数据写入失败";
constexpr char kReasonReplace[] = "导出失败：无法替换原有文件";

constexpr char kCaptionStyle[] = "color:#979797;font-size:12px;";
constexpr char kRadioStyle[] =
    "QRadioButton{color:#FFFFFF;font-size:12px;}"
    "QRadioButton::indicator{width:16px;height:16px;}"
    "QRadioButton::indicator:checked{image:url(:img/tips/radio_check1);}"
    "QRadioButton::indicator:unchecked{image:url(:img/tips/radio_uncheck1);}";
constexpr char kBoxStyle[] = "background-color:#1C1F22;border-radius:4px;border:1px solid #3C4045;";

ExportAudioSettingDialog::ModalSeams& AudioSeams() {
    static ExportAudioSettingDialog::ModalSeams seams;
    return seams;
}

QString FormatName(int dwg) {
    const auto& formats = AppConfigCenter::GetFormatTable();
    return dwg >= 0 && dwg < formats.size() ? formats.at(dwg).firstKey() : QString();
}

AppConfigCenter::OptionList FormatOptions(int dwg) {
    const auto& formats = AppConfigCenter::GetFormatTable();
    return dwg >= 0 && dwg < formats.size() ? formats.at(dwg).first() : AppConfigCenter::OptionList{};
}

QStringList Labels(const AppConfigCenter::OptionList& options) {
    QStringList labels;
    for (const auto& option : options) {
        labels.append(option.firstKey());
    }
    return labels;
}

QString LabelAt(const AppConfigCenter::OptionList& options, int index) {
    return index >= 0 && index < options.size() ? options.at(index).firstKey() : QString();
}

int ValueAt(const AppConfigCenter::OptionList& options, int index) {
    return index >= 0 && index < options.size() ? options.at(index).first() : 0;
}

QLabel* Caption(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedWidth(60);
    label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    return label;
}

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

void ExportAudioSettingDialog::SetModalSeamsForTest(ModalSeams seams) { AudioSeams() = std::move(seams); }

QString ExportAudioSettingDialog::SafeFileNamePart(const QString& name) { return ReplaceUnsafeFileNameChars(name); }

ExportAudioSettingDialog::ExportAudioSettingDialog(QString ai_tag_path, QString aigc_id, QString aigc_text,
                                                   QWidget* parent)
    : QDialog(parent),
      setting_(*AppConfigCenter::GetInstance()->GetExportSetting()),
      aigc_id_(std::move(aigc_id)),
      aigc_text_(std::move(aigc_text)),
      ai_tag_path_(std::move(ai_tag_path)) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    InitSettingView();

    connect(file_name_edit_, &QLineEdit::textEdited, this, &ExportAudioSettingDialog::onNameChanged);
    for (QRadioButton* radio : {cb1_1_bt_, cb1_2_bt_}) {
        connect(radio, &QRadioButton::toggled, this, &ExportAudioSettingDialog::onCb1Check);
    }
    for (QRadioButton* radio : {cb2_1_bt_, cb2_2_bt_}) {
        connect(radio, &QRadioButton::toggled, this, &ExportAudioSettingDialog::onCb2Check);
    }
    for (QRadioButton* radio : {cb3_1_bt_, cb3_2_bt_}) {
        connect(radio, &QRadioButton::toggled, this, &ExportAudioSettingDialog::onCb3Check);
    }
    connect(file_save_bt_, &QPushButton::clicked, this, &ExportAudioSettingDialog::ChooseSaveFolder);
    connect(post_bt_, &QPushButton::clicked, this, &ExportAudioSettingDialog::onPost);
    connect(cancel_bt_, &QPushButton::clicked, this, &ExportAudioSettingDialog::onCancel);
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, this,
            &ExportAudioSettingDialog::SlHandleRenderingResult);
    AudioControl* control = AudioControl::GetInstance();
    connect(control, &AudioControl::ExportAudioProgress, this, &ExportAudioSettingDialog::SlUpdateExportProgress,
            Qt::QueuedConnection);
    connect(control, &AudioControl::ExportAudioEnd, this, &ExportAudioSettingDialog::SlExportSuccess,
            Qt::QueuedConnection);
    connect(control, &AudioControl::ExportAudioFailed, this, &ExportAudioSettingDialog::SlExportFailed,
            Qt::QueuedConnection);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoFailByNet, this,
            &ExportAudioSettingDialog::SlSubmitTagInfoFailByNet);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoSuccessByNet, this,
            &ExportAudioSettingDialog::SlSubmitTagInfoSuccess);
}

ExportAudioSettingDialog::~ExportAudioSettingDialog() = default;

void ExportAudioSettingDialog::BuildForm() {
    setObjectName(QStringLiteral("zerlin__ExportAudioSettingDialog"));
    setModal(true);
    setFixedSize(410, 444);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    label_ = new QLabel(tr("导出设置"), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setFixedHeight(36);
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral(
        "color:#FFFFFF;font-size:12px;background-color:#101216;border-top-left-radius:4px;"
        "border-top-right-radius:4px;"));
    outer->addWidget(label_);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral(
        "#body{background-color:#24282C;border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"));
    outer->addWidget(body, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(18);

    QHBoxLayout* row = nullptr;
    QWidget* name_row = Row(QStringLiteral("file_name_widget"), body, &row);
    name_row->setFixedSize(370, 20);
    row->addWidget(Caption(tr("文件名称"), QStringLiteral("label_14"), name_row));
    file_name_edit_ = new QLineEdit(name_row);
    file_name_edit_->setObjectName(QStringLiteral("file_name_edit"));
    file_name_edit_->setFixedHeight(20);
    file_name_edit_->setMaxLength(256);
    file_name_edit_->setStyleSheet(QStringLiteral("color:#FFFFFF;font-size:12px;") + QString::fromLatin1(kBoxStyle));
    row->addWidget(file_name_edit_);
    column->addWidget(name_row);

    QWidget* folder_row = Row(QStringLiteral("file_sel_widget"), body, &row);
    row->addWidget(Caption(tr("存储位置"), QStringLiteral("label_13"), folder_row));
    auto* folder_box = new QWidget(folder_row);
    folder_box->setObjectName(QStringLiteral("widget_10"));
    folder_box->setFixedHeight(20);
    auto* folder_layout = new QHBoxLayout(folder_box);
    folder_layout->setContentsMargins(0, 0, 0, 0);
    file_path_label_ = new QLabel(folder_box);
    file_path_label_->setObjectName(QStringLiteral("file_path_label"));
    file_path_label_->setStyleSheet(QStringLiteral("color:#FFFFFF;font-size:12px;"));
    file_save_bt_ = new QPushButton(folder_box);
    file_save_bt_->setObjectName(QStringLiteral("file_save_bt"));
    file_save_bt_->setFixedSize(14, 14);
    file_save_bt_->setIcon(QIcon(QStringLiteral(":/img/tips/select_file")));
    file_save_bt_->setIconSize(QSize(12, 12));
    file_save_bt_->setAutoDefault(false);
    file_save_bt_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    folder_layout->addWidget(file_path_label_, 1);
    folder_layout->addWidget(file_save_bt_);
    row->addWidget(folder_box, 1);
    column->addWidget(folder_row);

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
    range_group_ = radio_row(QStringLiteral("cb1_wdiget"), tr("导出范围"), QStringLiteral("label_3"), &cb1_1_bt_,
                             tr("全部"), QStringLiteral("cb1_1_bt"), &cb1_2_bt_, tr("选中区域"),
                             QStringLiteral("cb1_2_bt"));
    track_group_ = radio_row(QStringLiteral("cb2_widget"), tr("导出轨道"), QStringLiteral("label_5"), &cb2_1_bt_,
                             tr("合并"), QStringLiteral("cb2_1_bt"), &cb2_2_bt_, tr("分轨"), QStringLiteral("cb2_2_bt"));
    channel_group_ = radio_row(QStringLiteral("cb3_widget"), tr("声道"), QStringLiteral("label_6"), &cb3_1_bt_,
                               tr("单声道"), QStringLiteral("cb3_1_bt"), &cb3_2_bt_, tr("立体声"),
                               QStringLiteral("cb3_2_bt"));

    auto* line = new QFrame(body);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setMaximumSize(380, 1);
    line->setStyleSheet(QStringLiteral("background-color:rgba(255, 255, 255, 0.1);border:none;"));
    column->addWidget(line);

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
        box->setStyleSheet(QStringLiteral("#%1{%2}").arg(box_name, QString::fromLatin1(kBoxStyle)));
        auto* box_layout = new QHBoxLayout(box);
        box_layout->setContentsMargins(8, 0, 8, 0);
        *text = new QLabel(box);
        (*text)->setObjectName(text_name);
        (*text)->setStyleSheet(QStringLiteral("color:#FFFFFF;font-size:12px;border:none;"));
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
    cbox1_parent_layout_ = choice_row(QStringLiteral("cbox1_widget"), tr("格式"), QStringLiteral("label_7"),
                                      QStringLiteral("cbox1_parent_layout"), QStringLiteral("cbox1_text1_label"),
                                      QStringLiteral("label_10"), &cbox1_text1_label_);
    cbox2_parent_layout_ = choice_row(QStringLiteral("cbox2_widget"), tr("比特率"), QStringLiteral("label_8"),
                                      QStringLiteral("cbox2_parent_layout"), QStringLiteral("cbox2_text1_label"),
                                      QStringLiteral("label_11"), &cbox2_text1_label_);
    bit_caption_ = cbox2_parent_layout_->parentWidget()->findChild<QLabel*>(QStringLiteral("label_8"));
    cbox3_parent_layout_ = choice_row(QStringLiteral("cbox3_widget"), tr("采样率"), QStringLiteral("label_9"),
                                      QStringLiteral("cbox3_parent_layout"), QStringLiteral("cbox3_text1_label"),
                                      QStringLiteral("label_12"), &cbox3_text1_label_);
    column->addStretch();

    auto* buttons = new QWidget(body);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(20, 20, 0, 20);
    button_row->addStretch();
    cancel_bt_ = new QPushButton(tr("取消"), buttons);
    cancel_bt_->setObjectName(QStringLiteral("cancel_bt"));
    cancel_bt_->setFixedSize(86, 30);
    cancel_bt_->setAutoDefault(false);
    cancel_bt_->setStyleSheet(QStringLiteral(
        "QPushButton{color:#777777;background-color:#282C30;border:none;border-radius:4px;font-size:14px;}"));
    post_bt_ = new QPushButton(tr("确认"), buttons);
    post_bt_->setObjectName(QStringLiteral("post_bt"));
    post_bt_->setFixedSize(86, 30);
    post_bt_->setStyleSheet(QStringLiteral(
        "QPushButton{color:#FFFFFF;background-color:#FF3A3A;border:none;border-radius:4px;font-size:14px;}"));
    post_bt_->setShortcut(QKeySequence(Qt::Key_Return));
    // Return confirms wherever the focus is, the name field included.
    post_bt_->setDefault(true);
    button_row->addWidget(cancel_bt_);
    button_row->addWidget(post_bt_);
    column->addWidget(buttons);
}

void ExportAudioSettingDialog::InitSettingView() {
    for (QWidget* box : {cbox1_parent_layout_, cbox2_parent_layout_, cbox3_parent_layout_}) {
        box->setEnabled(true);
        box->installEventFilter(this);
    }
    progress_ = new ExportAudioProgressDialog(this);

    cbox1_text1_label_->setText(FormatName(setting_.dwg()));
    cbox2_text1_label_->setText(LabelAt(FormatOptions(setting_.dwg()), setting_.bit()));
    ShowBitCaption();
    cbox3_text1_label_->setText(LabelAt(AppConfigCenter::GetSampleRateTable(), setting_.sample()));

    // An empty folder counts as the current directory, which exists; the confirm asks for one.
    if (!QDir(setting_.save_path()).exists()) {
        setting_.set_save_path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    }
    file_path_label_->setText(setting_.save_path());

    if (setting_.name().isEmpty()) {
        UserWorkCenter* works = UserWorkCenter::GetInstance();
        setting_.set_name(AppPaths::BaseNameOfPath(works->GetWorkPath(works->GetCurrentWorkId())));
    }
    // The field shows the very name the files get, never a second guess from the project path.
    file_name_edit_->setText(setting_.name());

    (setting_.is_range() == 1 ? cb1_2_bt_ : cb1_1_bt_)->setChecked(true);
    (setting_.is_sub_track() == 1 ? cb2_2_bt_ : cb2_1_bt_)->setChecked(true);
    (setting_.is_single_track() == 1 ? cb3_2_bt_ : cb3_1_bt_)->setChecked(true);
}

// ==== Choices

void ExportAudioSettingDialog::onNameChanged(const QString& text) { setting_.set_name(text); }

void ExportAudioSettingDialog::onCb1Check() { setting_.set_is_range(cb1_1_bt_->isChecked() ? 0 : 1); }

void ExportAudioSettingDialog::onCb2Check() { setting_.set_is_sub_track(cb2_1_bt_->isChecked() ? 0 : 1); }

void ExportAudioSettingDialog::onCb3Check() { setting_.set_is_single_track(cb3_1_bt_->isChecked() ? 0 : 1); }

void ExportAudioSettingDialog::ChooseSaveFolder() {
    const QString folder =
        AudioSeams().choose_folder
            ? AudioSeams().choose_folder()
            : FileChooser::ChooseFolder(nullptr, tr("选择导出目录"), setting_.save_path());
    if (folder.isEmpty()) {
        return;
    }
    file_path_label_->setText(folder);
    setting_.set_save_path(folder);
}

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
    for (int i = 0; i < AppConfigCenter::GetFormatTable().size(); ++i) {
        names.append(FormatName(i));
    }
    PopUpMenu(names, setting_.dwg(), &ExportAudioSettingDialog::onCbox1Change);
}

void ExportAudioSettingDialog::ShowBitMenu() {
    PopUpMenu(Labels(FormatOptions(setting_.dwg())), setting_.bit(), &ExportAudioSettingDialog::onCbox2Change);
}

void ExportAudioSettingDialog::ShowSampleRateMenu() {
    PopUpMenu(Labels(AppConfigCenter::GetSampleRateTable()), setting_.sample(),
              &ExportAudioSettingDialog::onCbox3Change);
}

namespace {
int PositionInGroup(QAction* action) {
    if (action == nullptr || action->actionGroup() == nullptr) {
        return -1;
    }
    return static_cast<int>(action->actionGroup()->actions().indexOf(action));
}
}  // namespace

void ExportAudioSettingDialog::onCbox1Change(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0 || index == setting_.dwg()) {
        return;
    }
    setting_.set_dwg(index);
    cbox1_text1_label_->setText(action->text());
    // WAV starts at 24 bit; the compressed formats at their first bit rate.
    setting_.set_bit(index == 2 ? 1 : 0);
    cbox2_text1_label_->setText(LabelAt(FormatOptions(index), setting_.bit()));
    ShowBitCaption();
}

void ExportAudioSettingDialog::ShowBitCaption() {
    // WAV's list holds sample depths, the others' bit rates: the row says which.
    if (bit_caption_ != nullptr) {
        bit_caption_->setText(setting_.dwg() == 2 ? tr("位深") : tr("比特率"));
    }
}

void ExportAudioSettingDialog::onCbox2Change(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0) {
        return;
    }
    setting_.set_bit(index);
    cbox2_text1_label_->setText(action->text());
}

void ExportAudioSettingDialog::onCbox3Change(QAction* action) {
    const int index = PositionInGroup(action);
    if (index < 0) {
        return;
    }
    setting_.set_sample(index);
    cbox3_text1_label_->setText(action->text());
}

bool ExportAudioSettingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbox1_parent_layout_ || watched == cbox2_parent_layout_ || watched == cbox3_parent_layout_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (watched == cbox1_parent_layout_) {
                ShowFormatMenu();
            } else if (watched == cbox2_parent_layout_) {
                ShowBitMenu();
            } else {
                ShowSampleRateMenu();
            }
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// ==== Confirm and notices

QString ExportAudioSettingDialog::Suffix() const {
    switch (setting_.dwg()) {
        case 0:
            return QStringLiteral(".mp3");
        case 1:
            return QStringLiteral(".m4a");
        default:
            return QStringLiteral(".wav");
    }
}

std::vector<ExportAudioSettingDialog::Target> ExportAudioSettingDialog::Targets() const {
    std::vector<Target> targets;
    const QString folder = setting_.save_path() + QDir::separator();
    const QString name = SafeFileNamePart(setting_.name());
    const QString suffix = Suffix();
    if (setting_.is_sub_track() != 1) {
        targets.push_back({AudioBridge::GetInstance()->GetMasterNodeId(), folder + name + suffix});
        return targets;
    }
    const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work) {
        return targets;
    }
    // Numbers are track positions: a muted track leaves a gap.
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        const std::shared_ptr<Track> track = work->GetTrack(i);
        if (!track || track->mute()) {
            continue;
        }
        targets.push_back({track->engine_track_id(), folder + QStringLiteral("#%1_").arg(i + 1) + name +
                                                         QLatin1Char('_') + SafeFileNamePart(track->name()) + suffix});
    }
    return targets;
}

int ExportAudioSettingDialog::RunModal(QDialog* dialog) {
    if (AudioSeams().run) {
        return AudioSeams().run(dialog);
    }
    return dialog->exec();
}

void ExportAudioSettingDialog::onPost() {
    if (setting_.save_path().isEmpty() || setting_.name().isEmpty()) {
        ZlToast::GetInstance()->ShowToast(ZlToast::kInfo, tr("路径或文件名不能为空哦"));
        return;
    }
    // One question for all the files this export would replace, merged or per track.
    const std::vector<Target> targets = Targets();
    const bool any_exists = std::any_of(targets.begin(), targets.end(),
                                        [](const Target& target) { return QFile::exists(target.path); });
    if (any_exists) {
        QPointer<QDialog> confirm = new CommonConfirmDialog(nullptr);
        const int answer = RunModal(confirm);
        delete confirm.data();
        if (answer == 0) {
            return;
        }
    }
    hide();
    ExportHintDialog hint(nullptr);
    if (RunModal(&hint) == 1) {
        show();
        labelled_ = true;
        StartExportRendering();
        return;
    }
    AskUnlabelledExport();
}

void ExportAudioSettingDialog::AskUnlabelledExport() {
    ExportNoTagDialog statement(nullptr);
    const int answer = RunModal(&statement);
    show();
    if (answer == 1) {
        labelled_ = false;
        StartExportRendering();
    }
}

// ==== The export run

bool ExportAudioSettingDialog::AttemptCancelled() const { return progress_ && progress_->cancelled(); }

void ExportAudioSettingDialog::StartExportRendering() {
    if (progress_) {
        progress_->open();
        progress_->SetState(0);
    }
    exporting_ = false;
    writing_ = false;
    awaiting_submission_ = false;
    awaiting_rendering_ = true;
    setting_.set_start_time(QDateTime::currentDateTime());
    AudioControl::GetInstance()->RequestExportRendering();
}

void ExportAudioSettingDialog::SlHandleRenderingResult(const WorkRenderingResponseEvent& event) {
    if (!awaiting_rendering_) {
        return;
    }
    if (event.type() == WorkRenderingResponseEvent::kSingingIdle) {
        awaiting_rendering_ = false;
        if (AttemptCancelled()) {
            return;
        }
        if (tag_submitted_) {
            StartAudioExport();
            return;
        }
        awaiting_submission_ = true;
        emit ModelProvider::GetInstance()->SnReqSubmitAiTagInfo(aigc_id_, labelled_, CollectWorkLyricText(), true);
    } else if (event.type() == WorkRenderingResponseEvent::kFailed) {
        awaiting_rendering_ = false;
        FailAttempt(QString::fromUtf8(kReasonRendering), tr("歌声合成失败，请检查网络后重试"));
    }
}

void ExportAudioSettingDialog::SlSubmitTagInfoSuccess(QString text, bool export_audio) {
    if (!export_audio || !awaiting_submission_) {
        return;
    }
    awaiting_submission_ = false;
    tag_submitted_ = true;
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export submit ai tag info success: " << text;
    StartAudioExport();
}

void ExportAudioSettingDialog::SlSubmitTagInfoFailByNet(QString text, bool export_audio) {
    if (!export_audio || !awaiting_submission_) {
        return;
    }
    awaiting_submission_ = false;
    tag_submitted_ = false;
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export submit ai tag info fail: " << text;
    FailAttempt(QString::fromUtf8(kReasonSubmit), tr("导出信息提交失败，请关闭后重新打开"));
}

void ExportAudioSettingDialog::StartAudioExport() {
    // "取消" on the progress window dropped this attempt, whatever answered since.
    if (AttemptCancelled()) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "export attempt cancelled before the engine export";
        return;
    }
    output_paths_.clear();
    if (!QDir(setting_.save_path()).exists()) {
        QDir().mkpath(setting_.save_path());
    }
    std::vector<int> ids;
    std::vector<QString> targets;
    for (const Target& target : Targets()) {
        ids.push_back(target.engine_id);
        output_paths_.push_back(target.path.toStdString());
        targets.push_back(target.path);
    }
    // Everything is written beside the targets, which stay as they were unless all succeeds.
    staged_ = std::make_shared<StagedTargets>(targets);
    const auto& formats = FormatOptions(setting_.dwg());
    const int bits = ValueAt(formats, setting_.bit());
    const int rate = ValueAt(AppConfigCenter::GetSampleRateTable(), setting_.sample());
    double start = 0;
    double end = 0;
    if (const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        if (setting_.is_range() == 1) {
            start = work->TickToSecond(std::max(work->loop_start(), 0));
            end = work->TickToSecond(work->loop_end());
        } else {
            // To the last note or clip and its reverb's tail, not to the end of a pattern's silence.
            const SongRange song = WholeSongRange(*work);
            start = song.start;
            end = song.end;
        }
    }
    const double duration = end - start;
    const int channels = setting_.is_single_track() + 1;
    // WAV holds `bits` per sample and channel; MP3 and AAC `bits` per second of sound.
    const double bytes_per_second = setting_.dwg() == 2 ? double(rate) * channels * bits / 8.0 : bits / 8.0;
    needed_bytes_ = duration > 0 ? static_cast<qint64>(duration * bytes_per_second * double(ids.size())) : 0;
    const std::map<std::string, std::string> label = BeanConvertUtils::JStr2AiTagLabel(aigc_text_);
    // Every track muted: nothing to export, refused like the engine refuses.
    const bool ok = !ids.empty() &&
                    AudioControl::GetInstance()->ExportTracks(ids, staged_->staged(), label, channels, rate, bits, start,
                                                              duration);
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "===========导出参数：" << channels << "，" << rate << "，" << bits << "，"
                                      << start << "，" << duration << "，" << ok;
    if (!ok) {
        QString why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
        if (why.isEmpty()) {
            why = ids.empty() || !(duration > 0) ? tr("导出范围内没有可导出的内容") : tr("音频引擎未能开始导出");
        }
        FailAttempt(QString::fromUtf8(kReasonEngine), why);
        return;
    }
    exporting_ = true;
    if (progress_) {
        progress_->SetState(1);
    }
}

void ExportAudioSettingDialog::SlUpdateExportProgress(double fraction) {
    if (progress_ && exporting_) {
        progress_->SetProgress(static_cast<int>(fraction * 100));
    }
}

void ExportAudioSettingDialog::SlExportSuccess() {
    if (!exporting_) {
        return;
    }
    exporting_ = false;
    if (!progress_ || !staged_) {
        return;
    }
    writing_ = true;
    progress_->SetState(3);
    if (!labelled_) {
        WriteAigcTags();
        return;
    }
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this,
            [this, watcher, attempt = std::weak_ptr<StagedTargets>(staged_)] {
                const bool prepended = watcher->result();
                watcher->deleteLater();
                if (!staged_ || attempt.lock() != staged_) {
                    return;  // an attempt given up meanwhile
                }
                if (!prepended) {
                    // A file without the audible label is not a finished export: none replaces its target.
                    writing_ = false;
                    FailAttempt(QString::fromUtf8(kReasonPrepend), tr("AI标识音频添加失败"));
                    return;
                }
                WriteAigcTags();
            });
    // The job keeps the staged files alive: a dialog gone meanwhile takes them only once it ends.
    // Files it could not finish are of no use: it removes them before it reports.
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(),
                                         [clip = ai_tag_path_.toStdString(), staged = staged_] {
                                             const bool prepended = audio::sdk::prependAudio(clip, staged->staged());
                                             if (!prepended) {
                                                 staged->Discard();
                                             }
                                             return prepended;
                                         }));
}

void ExportAudioSettingDialog::SlExportFailed() {
    if (!exporting_) {
        return;
    }
    exporting_ = false;
    // The engine has removed what it could not finish; nothing is tagged, the choices are not
    // saved as if they had worked.
    const QString why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
    FailAttempt(QString::fromUtf8(kReasonEngine), why.isEmpty() ? tr("写入文件时出错，请检查磁盘空间后重试") : why);
}

void ExportAudioSettingDialog::WriteAigcTags() {
    writing_ = false;
    const AudioTagMap tags{{"AIGC", aigc_text_.toStdString()}};
    const std::map<std::string, bool> written = WriteAudioTags(staged_->staged(), tags);
    const bool all_written =
        !written.empty() && std::all_of(written.begin(), written.end(), [](const auto& entry) { return entry.second; });
    if (!all_written) {
        FailAttempt(QString::fromUtf8(kReasonTags), tr("AIGC信息写入失败"));
        return;
    }
    if (!staged_->Commit()) {
        const QString why = WriteProblem(setting_.save_path(), output_paths_, needed_bytes_);
        FailAttempt(QString::fromUtf8(kReasonReplace),
                    why.isEmpty() ? tr("写入文件时出错，请检查磁盘空间后重试") : why);
        return;
    }
    staged_.reset();
    SaveExportSetting();
    TrackExportSuccess();
    if (progress_) {
        ExportAudioProgressDialog* progress = progress_;
        progress_ = nullptr;
        progress->accept();
    }
    accept();
}

void ExportAudioSettingDialog::FailAttempt(const QString& reason, const QString& shown_reason) {
    // Nothing of a failed attempt stays and the targets are as they were. A prepend job still
    // running holds its files and removes them when it ends.
    if (staged_ && !writing_) {
        staged_->Discard();
    }
    staged_.reset();
    if (progress_) {
        progress_->SetFailureReason(shown_reason);
        progress_->SetState(2);
    }
    TrackExportFail(reason);
}

QString ExportAudioSettingDialog::WriteProblem(const QString& folder, const std::vector<std::string>& paths,
                                               qint64 needed_bytes) {
    if (folder.isEmpty()) {
        return {};
    }
    if (!QDir(folder).exists()) {
        return tr("无法创建导出文件夹“%1”").arg(folder);
    }
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed_bytes) {
        return tr("磁盘空间不足");
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zerlin_export_XXXXXX")));
    if (!probe.open()) {
        return tr("没有写入该文件夹的权限");
    }
    for (const std::string& path : paths) {
        const QString file = QString::fromStdString(path);
        QFile target(file);
        // Only a file that is there can be held by another program or be read-only.
        if (QFileInfo::exists(file) && !target.open(QIODevice::ReadWrite | QIODevice::Append)) {
            return tr("文件“%1”正被其他程序使用或为只读").arg(QFileInfo(file).fileName());
        }
    }
    return {};
}

void ExportAudioSettingDialog::onCancel() {
    SaveExportSetting();
    if (progress_) {
        ExportAudioProgressDialog* progress = progress_;
        progress_ = nullptr;
        progress->reject();
    }
    reject();
}

void ExportAudioSettingDialog::SaveExportSetting() { AppConfigCenter::GetInstance()->SaveExportSetting(); }

// ==== Analytics

void ExportAudioSettingDialog::TrackExportFail(const QString& reason) {
    QStringList names;
    if (const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        names = work->GetEditedParamNames();
    }
    setting_.CountExportFailure();
    SensorCenter::GetInstance()->TrackExportFile(false, reason, !names.isEmpty(), names, setting_.rendering_times(),
                                                 setting_.rendering_failed_times(), setting_.ElapsedSecondsText(),
                                                 setting_.name(), FormatName(setting_.dwg()));
}

void ExportAudioSettingDialog::TrackExportSuccess() {
    QStringList names;
    if (const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork()) {
        names = work->GetEditedParamNames();
    }
    SensorCenter::GetInstance()->TrackExportFile(true, QString(), !names.isEmpty(), names, setting_.rendering_times(),
                                                 setting_.rendering_failed_times(), setting_.ElapsedSecondsText(),
                                                 setting_.name(), FormatName(setting_.dwg()));
    setting_.ResetCounters();
}

}  // namespace zerlin
