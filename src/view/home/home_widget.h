#pragma once
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>

#include "center/user_work_center.h"
#include "models/network/app_update_info.h"
#include "view/home/home_widget_contract.h"
#include "view/home/user_work_widget.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace zerlin {

class AppBannerWidget;
class Document;
class ExportAudioSetting;
class HomeWidgetPresenter;
class HomeWorksWidget;
class LoginButton;

/// The first screen: logo, event banner, login button, "开始创作" and the works panel, with the
/// start-up prompts over it. Opening or creating a work hands over to the editing window and
/// deletes the page; closing the page ends the application. GUI thread only.
class HomeWidget final : public QWidget, public HomeWidgetContract::ViewInterface {
    Q_OBJECT
public:
    static constexpr int kDefaultOpenDelayMs = 700;

    /// The page whose editing window edits `document`, which outlives the window. `clock` gives
    /// "now" for the works list's times; the system clock when empty.
    explicit HomeWidget(Document& document, QWidget* parent = nullptr, UserWorkWidget::Clock clock = {});
    ~HomeWidget() override;

    void InitView() override;
    void InitData() override;

    void ShowRestProject() override;
    void ShowUpdateResult(bool has_update, const AppReleaseInfo& release) override;
    void ShowAppEvents(const QList<AppEventInfo>& events) override;
    void RefreshLoginState() override;
    void OnLoadUserInfoSuccess(bool is_user_request) override;
    void RefreshUserAvatar() override;
    void ShowBlackUserDialog() override;

    /// The export record stored as JSON text; not an object gives an empty path and zeros.
    static ExportAudioSetting ParseExportSetting(const QString& text);

    /// The gate of every open request from the page: shell path, login and create notice.
    void JumpCreation(UserWorkCenter::WorkOpenType type, int id, const QString& path);
    /// Hands over to the editing window, which opens the work.
    void OpenCreation(UserWorkCenter::WorkOpenType type, int id, const QString& path);

    /// How a finished exit ends the process: QCoreApplication::exit after the release, unless
    /// a test puts its own.
    void SetExitAction(std::function<void(int)> exit) { exit_action_ = std::move(exit); }
    /// Makes the editing window at the hand-over: a CreateMainWindow, unless a test puts its own.
    void SetEditorFactory(std::function<void()> factory) { editor_factory_ = std::move(factory); }
    /// The wait before a handed-over file opens.
    void set_open_delay_ms(int ms) { open_delay_ms_ = ms; }

    HomeWidgetPresenter* presenter() const { return presenter_; }
    HomeWorksWidget* works_panel() const { return works_panel_; }
    AppBannerWidget* banner() const { return banner_widget_; }
    LoginButton* login_button() const { return login_btn_; }
    QPushButton* start_button() const { return jump_studio_; }
    QTimer* pending_open_timer() const { return pending_open_timer_; }
    const QString& pending_shell_path() const { return pending_shell_path_; }
    bool is_exiting() const { return exiting_; }

public slots:
    void SlOpenProgramWorkPath(QString path);
    void on_jump_studio__clicked();
    void OnMaroviaLoginBtnClicked(bool checked = false);
    void OnMaroviaLogoutBtnClicked();
    void ExitSensorSuccess();
    void OnAppBannerClick(AppEventInfo event);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void InitLogo();
    void InitWorksPanel();
    void InitConnections();
    void LoadExportSetting();
    void ShowUpdateDialog(const AppReleaseInfo& release);
    // Asks whether to restore the backup of `id`, when it is newer than the work's saved file.
    void OfferRestore(int id);
    void OpenPendingWorkPath();
    void StartLogin();
    void ShowLoginDialog();
    void DoLogout();
    void BeginExit();

    HomeWidgetPresenter* presenter_ = nullptr;
    UserWorkWidget::Clock clock_;
    QFrame* home_frame_ = nullptr;
    QLabel* app_name_logo_lb_ = nullptr;
    QLabel* logo_img_ = nullptr;
    AppBannerWidget* banner_widget_ = nullptr;
    LoginButton* login_btn_ = nullptr;
    QPushButton* jump_studio_ = nullptr;
    QWidget* home_content_parent_ = nullptr;
    HomeWorksWidget* works_panel_ = nullptr;
    QTimer* pending_open_timer_ = nullptr;
    QString pending_shell_path_;
    bool delayed_open_ = false;
    bool closing_to_editor_ = false;
    bool exiting_ = false;
    int open_delay_ms_ = kDefaultOpenDelayMs;
    QMetaObject::Connection shell_connection_;
    QMetaObject::Connection exit_connection_;
    std::function<void(int)> exit_action_;
    std::function<void()> editor_factory_;
    Document& document_;
};

}  // namespace zerlin
