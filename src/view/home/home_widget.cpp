/*
 * Runs the start page: the checks at launch, login and logout, and the one-way hand-over to the
 * editing window. The works panel, the big button and the banner open works through JumpCreation,
 * which checks login and the first-work notice; a path from the shell and a crash backup go to
 * OpenCreation directly. While pending_shell_path_ is filled, that path has priority, and page
 * clicks and the restore offer are dropped. The page ends either in OpenCreation or in BeginExit,
 * and closing_to_editor_ tells closeEvent which of the two a close belongs to.
 */
#include "view/home/home_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "app/account/user_account.h"
#include "app/app_lifecycle.h"
#include "app/services/create_module_service.h"
#include "app/services/home_module_service.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "view/dialog/op_sel_dialog.h"
#include "view/dialog/update_version_dialog.h"
#include "view/dialog/upload_crash_dialog.h"
#include "view/home/agreement_dialogs.h"
#include "view/home/home_widget_presenter.h"
#include "view/home/home_works_widget.h"
#include "view/home/login_dialog.h"
#include "view/home/login_new_dialog.h"
#include "view/main/create_main_window.h"
#include "view/theme/palette.h"
#include "view/widget/app_banner_widget.h"
#include "view/widget/login_button.h"
#include "view/widget/rendered_icon.h"
#include "view/widget/screen_util.h"
#include "view/widget/zl_toast.h"
#include "works/bean/singer_list.h"

namespace zerlin {

namespace {

constexpr int kInfoToast = 1;
constexpr int kErrorToast = 3;

UserAccount* Account() { return UserAccount::GetInstance(); }

}  // namespace

HomeWidget::HomeWidget(Document& document, QWidget* parent, UserWorkWidget::Clock clock)
    : QWidget(parent), clock_(std::move(clock)), document_(document) {
    BuildForm();
    // Toasts and the loading animation sit over the home page until the editing window takes over.
    ScreenUtil::GetInstance()->SetMainWidget(this);
    setWindowTitle(QStringLiteral("Harbelle·Zerlin"));
    setAttribute(Qt::WA_TranslucentBackground);
    presenter_ = new HomeWidgetPresenter(this);
    presenter_->InitSn();
    pending_open_timer_ = new QTimer(this);
    pending_open_timer_->setSingleShot(true);
    connect(pending_open_timer_, &QTimer::timeout, this, [this] {
        // The path is copied before the member is cleared, and delayed_open_ has to drop before
        // the call: OpenCreation returns at once while it is set, and the work would never open.
        const QString path = pending_shell_path_;
        pending_shell_path_.clear();
        delayed_open_ = false;
        OpenCreation(UserWorkCenter::kOpenProjectFile, -1, path);
    });
}

HomeWidget::~HomeWidget() {
    ZL_LOG_DEBUG("LOG_CAT_APP") << "home widget destroy";
    // Done in the destructor body, while the page's members still exist.
    delete presenter_;
}

void HomeWidget::BuildForm() {
    // The margins leave 890 - 60 = 830 pixels, and 790 after the 40 between the columns. With 550
    // for the button, up to 240 remain on the left, where the brand row alone needs 200. In
    // height, 532 - 60 - 120 - 20 leaves 332 for the works area, above its minimum of 280.
    setFixedSize(890, 532);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    home_frame_ = new QFrame(this);
    home_frame_->setObjectName(QStringLiteral("home_frame_"));
    // The id selector keeps the colour on the frame itself; without it the rule would also apply
    // to the child widgets. It matches the object name set above, so the two must change together.
    home_frame_->setStyleSheet(QStringLiteral("#home_frame_{background-color:" THEME_BASE ";}"));
    outer->addWidget(home_frame_);

    auto* columns = new QHBoxLayout(home_frame_);
    columns->setContentsMargins(30, 30, 30, 30);
    columns->setSpacing(40);

    auto* left = new QVBoxLayout();
    left->setSpacing(16);
    auto* brand = new QHBoxLayout();
    brand->setSpacing(10);
    logo_img_ = new QLabel(home_frame_);
    logo_img_->setObjectName(QStringLiteral("logo_img_"));
    logo_img_->setFixedSize(40, 40);
    app_name_logo_lb_ = new QLabel(home_frame_);
    app_name_logo_lb_->setObjectName(QStringLiteral("app_name_logo_lb_"));
    app_name_logo_lb_->setFixedSize(150, 15);
    brand->addWidget(logo_img_);
    brand->addWidget(app_name_logo_lb_);
    brand->addStretch();
    banner_widget_ = new AppBannerWidget(home_frame_);
    banner_widget_->setObjectName(QStringLiteral("banner_widget_"));
    banner_widget_->setFixedSize(180, 304);
    // The button sizes its own holder to fit the name it shows.
    auto* login_holder = new QWidget(home_frame_);
    login_holder->setObjectName(QStringLiteral("login_parent_"));
    auto* login_row = new QHBoxLayout(login_holder);
    login_row->setContentsMargins(0, 0, 0, 0);
    login_btn_ = new LoginButton(login_holder);
    login_btn_->setObjectName(QStringLiteral("login_btn_"));
    login_btn_->setFixedHeight(50);
    login_row->addWidget(login_btn_);
    left->addLayout(brand);
    left->addWidget(banner_widget_);
    left->addStretch();
    left->addWidget(login_holder);

    auto* right = new QVBoxLayout();
    right->setSpacing(20);
    jump_studio_ = new QPushButton(QStringLiteral("开始创作"), home_frame_);
    jump_studio_->setObjectName(QStringLiteral("jump_studio_"));
    jump_studio_->setFixedSize(550, 120);
    jump_studio_->setCursor(Qt::PointingHandCursor);
    jump_studio_->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_TEXT ";font-size:28px;font-weight:bold;border:none;border-radius:8px;"
        "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 " THEME_ACCENT ",stop:1 " THEME_CTA_TO ");}"
        "QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 " THEME_CTA_FROM ",stop:1 " THEME_CTA_HOVER_TO ");}"));
    home_content_parent_ = new QWidget(home_frame_);
    home_content_parent_->setObjectName(QStringLiteral("home_content_parent_layout"));
    home_content_parent_->setMinimumHeight(280);
    right->addWidget(jump_studio_);
    right->addWidget(home_content_parent_, 1);

    columns->addLayout(left);
    columns->addLayout(right, 1);
    // Connected by name, as a designer form would be.
    connect(jump_studio_, &QPushButton::clicked, this, &HomeWidget::on_jump_studio__clicked);
}

void HomeWidget::InitView() {
    InitLogo();
    InitWorksPanel();
    InitConnections();
}

void HomeWidget::InitLogo() {
    const qreal ratio = devicePixelRatioF();
    logo_img_->setPixmap(RenderedIcon(QStringLiteral(":/img/home/zerlin_logo"), logo_img_->size(), ratio));
    app_name_logo_lb_->setPixmap(RenderedIcon(QStringLiteral(":/img/home/app_name_logo_small"), QSize(150, 15), ratio));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the page on the primary screen: on 1920 by 1080 it lands at (515, 274). Without
        // a screen the position is left as it is.
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
}

void HomeWidget::InitWorksPanel() {
    banner_widget_->Init();
    // The banner stays hidden until ShowAppEvents brings events for it.
    banner_widget_->hide();
    works_panel_ = new HomeWorksWidget(home_content_parent_, clock_);
    auto* layout = new QVBoxLayout(home_content_parent_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(works_panel_);
    works_panel_->InitView();
    works_panel_->InitData();
}

void HomeWidget::InitConnections() {
    // The connection is kept because SlOpenProgramWorkPath cuts it after the first path.
    shell_connection_ = connect(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath, this,
                                &HomeWidget::SlOpenProgramWorkPath);
    connect(login_btn_, &QPushButton::clicked, this, &HomeWidget::OnMaroviaLoginBtnClicked);
    connect(login_btn_, &LoginButton::SnLogoutClickedByLoginBt, this, &HomeWidget::OnMaroviaLogoutBtnClicked);
    connect(works_panel_, &HomeWorksWidget::SlJumpCreation, this,
            [this](UserWorkCenter::WorkOpenType type, int id, const QString& path) { JumpCreation(type, id, path); });
    connect(banner_widget_, &AppBannerWidget::SnAppBannerClick, this, &HomeWidget::OnAppBannerClick);
}

void HomeWidget::InitData() {
    // The music platform's pair alone does not log in: the start-up refresh decides.
    Account()->LoadAccountFromSettings();
    LoadExportSetting();
    const QString dump_id = presenter_->GetLatestCrashDumpId();
    // Each of the three branches leads to one update check. Without a dump it runs at once; with
    // the tips switched off the dump is uploaded without asking first; otherwise the check waits
    // until the crash dialog is finished, so an update dialog does not come up over it. The dialog
    // is opened without blocking, so presenter_->InitData() below runs while it is still showing.
    if (dump_id.isEmpty()) {
        presenter_->CheckUpdateVersion();
    } else if (presenter_->IsNotShowUploadCrashTips()) {
        presenter_->UploadCrashLog(dump_id);
        presenter_->CheckUpdateVersion();
    } else {
        auto* dialog = new UploadCrashDialog(dump_id, presenter_->GetLatestCrashWorkId(false), this);
        connect(dialog, &QDialog::finished, this, [this](int) { presenter_->CheckUpdateVersion(); });
        dialog->open();
    }
    presenter_->InitData();
}

ExportAudioSetting HomeWidget::ParseExportSetting(const QString& text) { return ExportAudioSetting::FromJson(text); }

void HomeWidget::LoadExportSetting() {
    ModelProvider* bus = ModelProvider::GetInstance();
    const QString text = bus->GetSettingString("project", "project_export_setting_1", QString());
    // With nothing stored, the config centre keeps the values it has.
    if (text.isEmpty()) {
        return;
    }
    AppConfigCenter::GetInstance()->SetExportSetting(ParseExportSetting(text));
    AppConfigCenter::GetInstance()->set_export_audio_format(
        bus->GetSettingString("preferences", "preferences_export_audio_fmt", QStringLiteral("WAV")));
}

void HomeWidget::ShowUpdateResult(bool has_update, const AppReleaseInfo& release) {
    if (has_update) {
        ShowUpdateDialog(release);
    } else {
        ShowRestProject();
    }
}

void HomeWidget::ShowUpdateDialog(const AppReleaseInfo& release) {
    auto* dialog = new UpdateVersionDialog(release, this);
    // Only a rejected update leads on to the restore offer; after any other result the backup is
    // not mentioned.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Rejected) {
            ShowRestProject();
        }
    });
    dialog->open();
}

void HomeWidget::ShowRestProject() {
    // A work opened from the shell goes first, so no restore is offered while its path is waiting.
    if (!pending_shell_path_.isEmpty()) {
        return;
    }
    const int id = presenter_->GetLatestCrashWorkId(true);
    // An id of 0 means there is no crashed work, and the backup lookup is then skipped.
    const bool has_backup = id != 0 && UserWorkCenter::HasAutoBackup(id);
    ZL_LOG_DEBUG("LOG_CAT_WORK") << "恢复工程检测：" << id << "，" << has_backup;
    if (!has_backup) {
        return;
    }
    UserWorkCenter* works = UserWorkCenter::GetInstance();
    if (works->work_infos_loaded()) {
        OfferRestore(id);
        return;
    }
    // Whether the backup is worth offering depends on the saved file the works list names.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(works, &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter, this, [this, id, waiting] {
        disconnect(*waiting);
        OfferRestore(id);
    });
}

void HomeWidget::OfferRestore(int id) {
    // A backup older than the saved file would bring back less than the file holds.
    if (!pending_shell_path_.isEmpty() || !UserWorkCenter::GetInstance()->IsAutoBackupNewer(id)) {
        return;
    }
    auto* dialog = new OpSelDialog(QStringLiteral("恢复工程文件"),
                                   QStringLiteral("检测到程序意外退出，是否打开并恢复上次编辑的工程文件？"), this);
    connect(dialog, &QDialog::finished, this, [this, id](int result) {
        // 1 is QDialog::Accepted; any other result opens nothing, and the backup is not touched
        // here.
        if (result == 1) {
            OpenCreation(UserWorkCenter::kOpenAutoBackup, id, QString());
        }
    });
    dialog->open();
}

void HomeWidget::ShowAppEvents(const QList<AppEventInfo>& events) {
    banner_widget_->setVisible(true);
    banner_widget_->setAppEvents(events);
}

void HomeWidget::RefreshLoginState() { login_btn_->RefreshLoginState(); }

// Called when the account data has arrived. A path that came before login waits for this call: a
// refresh not asked for by the user opens it, while one the user asked for drops it, which also
// lets JumpCreation work again.
void HomeWidget::OnLoadUserInfoSuccess(bool is_user_request) {
    login_btn_->RefreshLoginState();
    if (is_user_request) {
        pending_shell_path_.clear();
    } else {
        OpenPendingWorkPath();
    }
}

void HomeWidget::RefreshUserAvatar() { login_btn_->RefreshAvatar(); }

// No pointer is kept, as the dialog deletes itself on closing.
void HomeWidget::ShowBlackUserDialog() { (new BlackUserDialog(this))->open(); }

void HomeWidget::JumpCreation(UserWorkCenter::WorkOpenType type, int id, const QString& path) {
    // The tests run from the cheapest to the one that asks the user something, and each early
    // return leaves the page open and usable. The refresh test comes before the login test, so
    // someone whose login is still under way is told to wait and not to log in.
    if (!pending_shell_path_.isEmpty()) {
        return;
    }
    if (Account()->IsRefreshing()) {
        ShowToast(QStringLiteral("正在登录中，请稍等～"), kInfoToast);
        return;
    }
    if (!Account()->IsLogin()) {
        ShowToast(QStringLiteral("请登录后再进行创作哦~"), kInfoToast);
        return;
    }
    if (!presenter_->IsFirstWorkNoticeShown()) {
        // On the heap: a notice may delete itself when it closes.
        QPointer<FirstWorkNoticeDialog> notice = new FirstWorkNoticeDialog(this);
        connect(notice, &FirstWorkNoticeDialog::haveShowClick, this,
                [this] { presenter_->SetFirstWorkNoticeShown(true); });
        // exec() deletes a dialog that carries WA_DeleteOnClose before it returns, so the pointer
        // is usually null by now and only the returned result may be used. A result other than 1,
        // such as after Escape, cancels the opening, and the notice comes again next time.
        const int result = notice->exec();
        if (notice) {
            notice->deleteLater();
        }
        if (result != 1) {
            return;
        }
    }
    OpenCreation(type, id, path);
}

void HomeWidget::OpenCreation(UserWorkCenter::WorkOpenType type, int id, const QString& path) {
    // Lets one opening through: nothing else may start while a shell path waits for its timer, and
    // a second request after the hand-over has begun is ignored.
    if (delayed_open_ || closing_to_editor_) {
        return;
    }
    // Must be set before close(), because closeEvent would otherwise refuse to close and start the
    // program's exit.
    closing_to_editor_ = true;
    presenter_->DisconnectSignals();
    close();
    if (editor_factory_) {
        editor_factory_();
    } else {
        // The window owns itself from here: it deletes itself when it ends the run.
        auto* window = new CreateMainWindow(document_, nullptr);
        window->InitView();
        window->InitData();
    }
    // Sent only after the window has been built and initialised, so that whatever it connected by
    // then receives the request.
    emit CreateModuleService::GetInstance()->SnOpenProjectByCreateService(type, id, path);
    // Deferred, because this code may be running inside a slot or timer of the page itself.
    deleteLater();
}

void HomeWidget::on_jump_studio__clicked() { JumpCreation(UserWorkCenter::kOpenNewWork, -1, QString()); }

void HomeWidget::SlOpenProgramWorkPath(QString path) {
    pending_shell_path_ = path;
    // Only the first hand-over of the run reaches the page.
    disconnect(shell_connection_);
    // Without a login the path simply stays stored until OnLoadUserInfoSuccess picks it up.
    if (Account()->IsLogin()) {
        OpenPendingWorkPath();
    }
}

void HomeWidget::OpenPendingWorkPath() {
    if (pending_shell_path_.isEmpty()) {
        return;
    }
    // From here until the timer fires, other openings are blocked. A second call only restarts the
    // same single-shot timer, so the work is still opened once.
    delayed_open_ = true;
    pending_open_timer_->start(open_delay_ms_);
}

void HomeWidget::OnMaroviaLoginBtnClicked(bool /*checked*/) {
    if (Account()->IsLogin()) {
        return;
    }
    if (Account()->IsRefreshing()) {
        ShowToast(QStringLiteral("正在登录中，请稍等～"), kInfoToast);
        return;
    }
    SensorCenter::GetInstance()->TrackClickLogin();
    // A token that is still valid needs no login dialog; refreshing the user data is enough. The
    // argument true marks it as the user's own request.
    if (Account()->IsMaroviaTokenValid()) {
        presenter_->RefreshUserInfo(true);
    } else {
        StartLogin();
    }
}

void HomeWidget::StartLogin() {
    if (presenter_->IsAgreeUserAgreementAndPrivacyPolicy()) {
        ShowLoginDialog();
        return;
    }
    auto* agreement = new UserAgreementDialog(this);
    connect(agreement, &QDialog::finished, this, [this](int result) {
        // Anything but acceptance, Escape included, ends the program and not just the login
        // attempt.
        if (result == 1) {
            presenter_->SetAgreeUserAgreementAndPrivacyPolicy(true);
            ShowLoginDialog();
        } else {
            BeginExit();
        }
    });
    agreement->show();
}

void HomeWidget::ShowLoginDialog() {
    auto* login = new LoginDialog(this);
    connect(login, &QDialog::finished, this, [this](int result) {
        if (result == 1) {
            presenter_->RefreshUserInfo(true);
        }
    });
    connect(login, &LoginDialog::PhoneLoginButtonClicked, this, [this] {
        // The parent is the page and not the first login dialog, so this one survives when that
        // one closes. Success in either leads to the same refresh.
        auto* browser_login = new LoginNewDialog(this);
        connect(browser_login, &QDialog::finished, this, [this](int result) {
            if (result == 1) {
                presenter_->RefreshUserInfo(true);
            }
        });
        browser_login->open();
    });
    login->InitView();
    login->InitData();
    login->open();
}

void HomeWidget::OnMaroviaLogoutBtnClicked() {
    if (Account()->IsLogin()) {
        DoLogout();
    }
}

void HomeWidget::DoLogout() {
    ShowLoading();
    Account()->ClearAccount();
    // The next person to sign in here must not find this account's singers and stars.
    SingerList::GetInstance()->Clear();
    ModelProvider::GetInstance()->SetSetting("singer", "singer_collect", QStringList());
    // Both answers belong to the account that is leaving. With them reset, the next login asks for
    // the agreement again, and the next work shows the notice again.
    presenter_->SetFirstWorkNoticeShown(false);
    presenter_->SetAgreeUserAgreementAndPrivacyPolicy(false);
    // Sent after the clearing, so listeners that look up the account or the singers find them
    // already emptied.
    emit HomeModuleService::GetInstance()->SnUserEventLogoutByHomeService();
    login_btn_->RefreshLoginState();
    HideLoading();
}

void HomeWidget::OnAppBannerClick(AppEventInfo event) {
    SensorCenter::GetInstance()->TrackClickBanner(event.uri());
    // An event without a project address is a plain link; the others name a project expected on
    // disk.
    if (event.zrlp_uri().isEmpty()) {
        // The address comes from the server: only a web page is opened, never a file or a program.
        const QUrl link(event.uri());
        const QString scheme = link.scheme().toLower();
        if (link.isValid() && !link.host().isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            QDesktopServices::openUrl(link);
        } else {
            ZL_LOG_WARNING("LOG_CAT_APP") << "banner link not opened, not a web address: " << event.uri();
        }
        return;
    }
    // The name comes from the server and names a folder, a file and an archive to delete.
    const QString name = event.zrlp_name();
    // Tested once and used for both the opening and the removal below, since the name becomes part
    // of a path and one with separators could point outside the folder.
    const bool plain = AppBannerWidget::IsPlainProjectName(name);
    const QString folder = AppPaths::BannerProjectDir();
    // The name is used twice: for "demo" this gives demo/demo.zrlp3 inside the banner folder.
    const QString project = folder + QDir::separator() + name + QDir::separator() + name + QStringLiteral(".zrlp3");
    if (plain && QFile::exists(project)) {
        JumpCreation(UserWorkCenter::kOpenTemplateWork, -1, project);
        return;
    }
    ShowToast(QStringLiteral("指定工程文件不存在!"), kErrorToast);
    if (plain) {
        QFile::remove(folder + QDir::separator() + name + QStringLiteral(".zip"));
    }
}

void HomeWidget::closeEvent(QCloseEvent* event) {
    if (closing_to_editor_) {
        QWidget::closeEvent(event);
        return;
    }
    // A normal close is refused for now: the page stays until the sensor centre reports that it
    // has finished, and ExitSensorSuccess then ends the run.
    event->ignore();
    BeginExit();
}

void HomeWidget::BeginExit() {
    // The page stays visible during the wait, so it can be closed again; the flag keeps a second
    // close from connecting and exiting twice.
    if (exiting_) {
        return;
    }
    exiting_ = true;
    ShowLoading();
    // Connected before Exit() is called, so a signal sent from within that call is not missed.
    exit_connection_ = connect(SensorCenter::GetInstance(), &SensorCenter::ExitSensorSuccess, this,
                               &HomeWidget::ExitSensorSuccess);
    SensorCenter::GetInstance()->Exit();
}

void HomeWidget::ExitSensorSuccess() {
    disconnect(exit_connection_);
    HideLoading();
    // This only queues the deletion, so the members used below are still valid. A replaced exit
    // action takes the place of both the release and the application's exit.
    deleteLater();
    if (exit_action_) {
        exit_action_(0);
        return;
    }
    // The bus release, the toast and the audio engine go down once, whoever ends the run.
    ReleaseForExit();
    QCoreApplication::exit(0);
}

}  // namespace zerlin
