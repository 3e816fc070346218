/*
 * Asks the user, after an unexpected exit, whether the crash log may be sent, optionally with the
 * project file. The constructor builds the whole form and keeps the dump id and work id it is
 * given. Allowing saves both check boxes and passes the ids to CrashLogUtils, while declining
 * overwrites the remembered dump id. Both then close the dialog, which deletes itself; viewing the
 * log leaves it open.
 */
#include "view/dialog/upload_crash_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "center/crash_log_utils.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {
// Settings group shared by onPost and onCancel. Group and key names together address the stored
// values, so changing one of them loses touch with what was saved before.
constexpr char kGroup[] = "crash_with_log";
}  // namespace

// The ids are only stored here and used in onPost. The check boxes become members because onPost
// reads them later, while the other widgets are needed only during construction and belong to
// their Qt parents.
UploadCrashDialog::UploadCrashDialog(QString dump_id, int work_id, QWidget* parent)
    : QDialog(parent), dump_id_(std::move(dump_id)), work_id_(work_id) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 260);
    // Rules match by object name, so the names set below must stay in step with them. "widget" is
    // the title bar here and "widget_2" the body. The window is translucent, so these two supply
    // the visible background and the rounded corners.
    setStyleSheet(QStringLiteral(
        "#widget{background:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;}"
        "#widget_2{background:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
        "QLabel{color:white;font-size:12px;}"
        "QCheckBox{color:" THEME_TEXT_SOFT ";font-size:10px;spacing:17px;}"
        "QCheckBox::indicator{width:16px;height:16px;}"
        "QPushButton{font-size:10px;color:white;border:0.2px solid " THEME_HAIRLINE ";border-radius:4px;background:" THEME_BUTTON_SECONDARY ";}"
        "#post_bt{background:" THEME_ACCENT ";}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title_bar = new QWidget(this);
    title_bar->setObjectName(QStringLiteral("widget"));
    title_bar->setAttribute(Qt::WA_StyledBackground);
    title_bar->setFixedHeight(30);
    auto* title_row = new QHBoxLayout(title_bar);
    title_row->setContentsMargins(16, 0, 0, 0);
    auto* close_bt = new QPushButton(title_bar);
    close_bt->setObjectName(QStringLiteral("close_bt"));
    close_bt->setFixedSize(10, 10);
    close_bt->setIcon(QIcon(QStringLiteral(":/img/tips/close")));
    close_bt->setIconSize(QSize(16, 16));
    auto* title = new QLabel(QStringLiteral("Harbelle·Zerlin 问题日志上传"), title_bar);
    title->setObjectName(QStringLiteral("label"));
    title->setAlignment(Qt::AlignCenter);
    // Balances the left side of the bar: 16 px row margin plus the 10 px close button make 26,
    // which keeps the title close to the centre.
    title->setContentsMargins(0, 0, 26, 0);
    title_row->addWidget(close_bt);
    title_row->addWidget(title, 1);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 16);
    auto* texts = new QWidget(body);
    texts->setObjectName(QStringLiteral("widget_3"));
    texts->setFixedHeight(170);
    auto* text_column = new QVBoxLayout(texts);
    text_column->setSpacing(16);
    text_column->setContentsMargins(40, 24, 40, 26);
    auto* text = new QLabel(QStringLiteral("我们检测到了 Harbelle·Zerlin 的意外退出，请确认允许将问题日志发送给开发组，"
                                           "用于帮助我们排查原因，修复问题并改进软件。"),
                            texts);
    text->setObjectName(QStringLiteral("label_2"));
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setWordWrap(true);
    upload_project_cb_ = new QCheckBox(QStringLiteral("同时上传工程文件，以便更快的修复问题"), texts);
    upload_project_cb_->setObjectName(QStringLiteral("upload_project_cb"));
    // Both boxes start checked, so allowing without touching them sends the project file and
    // stores true for both settings.
    upload_project_cb_->setChecked(true);
    no_rem_cb_ = new QCheckBox(QStringLiteral("下次不再提醒"), texts);
    no_rem_cb_->setObjectName(QStringLiteral("no_rem_cb"));
    no_rem_cb_->setChecked(true);
    text_column->addWidget(text);
    text_column->addWidget(upload_project_cb_);
    text_column->addWidget(no_rem_cb_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(20);
    buttons->setContentsMargins(17, 0, 20, 0);
    auto* open_log_bt = new QPushButton(QStringLiteral("查看日志"), body);
    open_log_bt->setObjectName(QStringLiteral("open_log_bt"));
    open_log_bt->setFixedSize(70, 20);
    auto* cancel_bt = new QPushButton(QStringLiteral("拒绝"), body);
    cancel_bt->setObjectName(QStringLiteral("cancel_bt"));
    cancel_bt->setFixedSize(60, 20);
    auto* post_bt = new QPushButton(QStringLiteral("允许"), body);
    post_bt->setObjectName(QStringLiteral("post_bt"));
    post_bt->setFixedSize(60, 20);
    buttons->addWidget(open_log_bt, 0, Qt::AlignLeft);
    buttons->addStretch();
    buttons->addWidget(cancel_bt);
    buttons->addWidget(post_bt);
    body_column->addWidget(texts);
    body_column->addLayout(buttons);
    outer->addWidget(title_bar);
    outer->addWidget(body, 1);

    connect(open_log_bt, &QPushButton::clicked, this, &UploadCrashDialog::onOpenLog);
    connect(post_bt, &QPushButton::clicked, this, &UploadCrashDialog::onPost);
    connect(cancel_bt, &QPushButton::clicked, this, &UploadCrashDialog::onCancel);
    // The close button takes the same path as declining, so it also overwrites the remembered dump
    // id instead of merely hiding the dialog.
    connect(close_bt, &QPushButton::clicked, this, &UploadCrashDialog::onCancel);
}

// Hands the "win" entry of the data folder to whatever the desktop uses to open it. fromLocalFile
// is needed because a plain Windows path would have its drive letter read as a URL scheme.
void UploadCrashDialog::onOpenLog() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppPaths::DataFilePath(QStringLiteral("win"))));
}

// The choices are saved only on this path; declining discards them. cl_latest_crash_dump_id is not
// touched here, unlike in onCancel.
void UploadCrashDialog::onPost() {
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->SetSetting(kGroup, "cl_is_nr_show_upload_crash_tips", no_rem_cb_->isChecked());
    bus->SetSetting(kGroup, "cl_is_upload_crash_pro_file", upload_project_cb_->isChecked());
    // The current box state is passed directly, so this upload doesn't depend on reading the
    // setting back. It has to come before accept, which closes the dialog and triggers its
    // deletion.
    CrashLogUtils::GetInstance()->UploadCrashLogWithProFile(dump_id_, work_id_, upload_project_cb_->isChecked());
    accept();
}

// Replaces the remembered dump id with an empty string and uploads nothing. The state of
// "no_rem_cb" is not stored, so declining never changes the reminder setting.
void UploadCrashDialog::onCancel() {
    ModelProvider::GetInstance()->SetSetting(kGroup, "cl_latest_crash_dump_id", QString());
    reject();
}

}  // namespace zerlin
