#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

#include "models/network/app_update_info.h"
#include "models/network/network_provider.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Ovinet {
class HttpResponse;
}

namespace zerlin {

/// Offers the newer release the update check found: "忽略" sets that build aside, "立即更新"
/// downloads the installer into the data root's "app_update" folder (or reuses one already there)
/// and hands over to it through a small script, then quits; "取消" stops a running download.
/// The installer is started only when its SHA-256 (MD5 when the release gives none) matches the
/// release and its name is a plain file name. Frameless, deletes itself on close. GUI thread only.
class UpdateVersionDialog final : public QDialog {
    Q_OBJECT
public:
    /// Runs instead of ExitApplication after a hand-over (tests keep their process alive).
    using ExitHook = std::function<void()>;
    static void SetExitHook(ExitHook hook);

    static constexpr char kOwnVersion[] = "1.2.4";
    static constexpr int kBytesPerMb = 1024000;

    UpdateVersionDialog(AppReleaseInfo release, QWidget* parent);

    /// The installer's file name from the release address; empty when it is not a plain file
    /// name ([A-Za-z0-9._-], no leading "-", not "." or "..") and so must not reach a command.
    static QString SafeInstallerName(const QString& url);
    /// True when the file's SHA-256 equals the release's `sha256`, or, when that is empty, its
    /// MD5 equals `md5`. A release with neither matches nothing.
    static bool InstallerMatches(const QString& path, const AppReleaseInfo& release);

public slots:
    void onIgnore();
    void onPost();
    void onCancel();
    void SlDownloadStart(QString url, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString hashId,
                         Ovinet::HttpResponse* response);
    void SlDownloadProgressChanged(QString url, qlonglong received, qlonglong total,
                                   zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString hashId);
    void SlDownloadFail(QString url, QString message, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString hashId);
    void SlDownloadSuccess(QString url, QString path, zerlin::NetworkProvider::DOWNLOAD_TYPE type, QString hashId);

private:
    void BuildForm();
    void ShowDownloading(bool downloading);
    /// Checks the installer, then writes the script, starts it and exits; refuses (nothing
    /// started) when the name or the file does not pass.
    void RunUpdateShell();
    /// Hashes `path` on a pool thread (an installer is large) and calls `then` with the verdict
    /// on this thread, unless the dialog is gone by then.
    void VerifyInstaller(const QString& path, std::function<void(bool)> then);
    void LaunchInstaller(const QString& name);
    void StartDownload(const QString& path);
    /// Error toast and back to the offer.
    void Refuse();
    QString InstallerPath(const QString& name) const;

    AppReleaseInfo release_;
    QPointer<Ovinet::HttpResponse> response_;
    bool downloading_ = false;
    bool verifying_ = false;
    // Downloads cancelled before their start was reported: aborted as their start arrives.
    int aborts_owed_ = 0;

    QWidget* progress_layout_ = nullptr;
    QProgressBar* download_progressbar_ = nullptr;
    QLabel* progress_text_label_ = nullptr;
    QPushButton* close_bt_ = nullptr;
    QPushButton* ignore_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
};

}  // namespace zerlin
