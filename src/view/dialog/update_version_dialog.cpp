/*
 * Drives an application update from offer to hand-over. onPost reuses an installer already on disk
 * if its digest matches, otherwise asks the network side for a download over ModelProvider's
 * signals. The Sl... slots follow that download, and its success leads to RunUpdateShell, which
 * checks the file before LaunchInstaller writes the helper script, starts it and exits.
 * downloading_, verifying_, response_ and aborts_owed_ carry the state between these asynchronous
 * steps. They are touched only on the dialog's thread, while hashing runs in a worker pool and
 * aborts run on the response's thread.
 */
#include "view/dialog/update_version_dialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "app/app_lifecycle.h"
#include "models/model_provider.h"
#include "ovinet/http_response.h"
#include "util/app_paths.h"
#include "util/file_digests.h"
#include "view/theme/palette.h"
#include "view/widget/rendered_icon.h"
#include "view/widget/zl_toast.h"
#include "util/worker_pool.h"

namespace zerlin {

namespace {

// Shown by Refuse for a bad installer name, a failed digest check and a failed script copy alike.
// Stored as UTF-8 bytes, so it has to be read with QString::fromUtf8 rather than as Latin-1.
constexpr char kDownloadFailed[] = "下载失败，请稍后重试";
#ifdef Q_OS_WIN
constexpr char kScriptName[] = "update_win.cmd";
constexpr char kScriptResource[] = ":/shell/update_win_shell";
#else
constexpr char kScriptName[] = "update_linux.sh";
constexpr char kScriptResource[] = ":/shell/update_linux_shell";
#endif

// Holds the hook as a function-local static, so it exists from the first use on, whichever caller
// comes first. Until SetExitHook fills it the std::function is empty and tests false, which makes
// LaunchInstaller fall back to ExitApplication.
UpdateVersionDialog::ExitHook& ExitHookSlot() {
    static UpdateVersionDialog::ExitHook hook;
    return hook;
}

// Returns the digest as lowercase hex. An empty string stands for a file that can't be opened, a
// read error and a cancelled run alike, so callers must treat empty as "no digest" and never
// compare it as a value.
QString FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // In chunks, so that a quit stops the digest of a large installer at once.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // A file of 2.5 MiB takes four reads: 1 MiB, 1 MiB, 0.5 MiB and then 0, which ends the loop.
    // The cancel flag is polled before each read, so a stop waits for one chunk at most.
    for (;;) {
        if (FileDigestsCancelled()) {
            return {};
        }
        const qint64 read = file.read(chunk.data(), chunk.size());
        // An error must not fall through to the end-of-file case below, or the digest of a partly
        // read file would be returned as if it were complete.
        if (read < 0) {
            return {};
        }
        if (read == 0) {
            break;
        }
        // Only the bytes just read are hashed. The buffer starts uninitialised and, after a short
        // read, still holds data from the previous chunk behind them.
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// One decimal, in units of kBytesPerMb (1,024,000 bytes): 5,120,000 bytes give "5.0" and 1,536,000
// give "1.5".
QString Mb(double bytes) {
    return QString::number(static_cast<float>(bytes) / static_cast<float>(UpdateVersionDialog::kBytesPerMb), 'f', 1);
}

/// The response and its reply live on the network thread: the abort and the deletion run there.
void AbortOnItsThread(Ovinet::HttpResponse* response) {
    // With the response as context object, the queued call runs in the thread that response lives
    // in, and Qt drops it if the response is destroyed first. The caller doesn't wait, so it must
    // let go of its own pointer right after.
    QMetaObject::invokeMethod(
        response,
        [response] {
            if (QNetworkReply* reply = response->reply(); reply != nullptr && reply->isRunning()) {
                reply->abort();
                reply->deleteLater();
            }
            response->deleteLater();
        },
        Qt::QueuedConnection);
}

}  // namespace

void UpdateVersionDialog::SetExitHook(ExitHook hook) { ExitHookSlot() = std::move(hook); }

// BuildForm has to come first: ShowDownloading and the connections below use the button pointers
// it sets. The window itself is translucent, so only the title bar and the body paint a
// background, which is what makes their rounded corners visible.
UpdateVersionDialog::UpdateVersionDialog(AppReleaseInfo release, QWidget* parent)
    : QDialog(parent), release_(std::move(release)) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm();
    ShowDownloading(false);

    connect(close_bt_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ignore_bt_, &QPushButton::clicked, this, &UpdateVersionDialog::onIgnore);
    connect(post_bt_, &QPushButton::clicked, this, &UpdateVersionDialog::onPost);
    connect(cancel_bt_, &QPushButton::clicked, this, &UpdateVersionDialog::onCancel);
    ModelProvider* bus = ModelProvider::GetInstance();
    // These signals are shared by downloads of other types too, so each slot below filters on
    // DOWNLOAD_APP_INSTALLER first.
    connect(bus, &ModelProvider::SnRepDownloadStart, this, &UpdateVersionDialog::SlDownloadStart);
    connect(bus, &ModelProvider::SnRepDownloadProgressChangedByNet, this,
            &UpdateVersionDialog::SlDownloadProgressChanged);
    connect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &UpdateVersionDialog::SlDownloadFail);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &UpdateVersionDialog::SlDownloadSuccess);
}

// Builds the widgets once. The style sheet selects by object name, so renaming an object here
// without its "#..." rule silently loses its styling. Vertically the body has 330 px (360 less the
// 30 px title bar): info 248, progress 22, buttons 22 and bottom spacing 20 leave 18 for the
// stretch. When the progress row is hidden the stretch grows to 40, so the buttons don't move.
void UpdateVersionDialog::BuildForm() {
    setFixedSize(360, 360);
    setStyleSheet(QStringLiteral(
        "#widget_7{background:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;}"
        "#widget{background:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
        "QLabel{color:white;}"
        "#label_4{font-size:12px;padding-right:26px;}"
        "#version_name_label{font-size:10px;color:" THEME_TEXT_DIM ";}"
        "#version_num_label{font-size:10px;font-weight:bold;}"
        "#content_label,#progress_text_label{font-size:10px;}"
        "#line{background:" THEME_HAIRLINE_FAINT ";}"
        "QScrollArea,#scroll_content{background:transparent;border:none;}"
        "QScrollBar:vertical{width:4px;background:transparent;}"
        "QScrollBar::handle:vertical{background:white;border-radius:2px;}"
        "QProgressBar{background:" THEME_HAIRLINE ";border:none;border-radius:2px;}"
        "QProgressBar::chunk{background:" THEME_UPDATE_PROGRESS ";border-radius:2px;}"
        "QPushButton{font-size:10px;color:white;border-radius:4px;background:" THEME_BUTTON_SECONDARY ";}"
        "#post_bt{background:" THEME_ACCENT ";padding-left:20px;padding-right:20px;}"
        "#close_bt{background:transparent;}"));
    const qreal ratio = screen() != nullptr ? screen()->devicePixelRatio() : qApp->devicePixelRatio();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title_bar = new QWidget(this);
    title_bar->setObjectName(QStringLiteral("widget_7"));
    // Makes a plain QWidget paint the background given by the style sheet. Without a painted
    // background the translucent window would show through.
    title_bar->setAttribute(Qt::WA_StyledBackground);
    title_bar->setFixedHeight(30);
    auto* title_row = new QHBoxLayout(title_bar);
    title_row->setContentsMargins(16, 0, 0, 0);
    close_bt_ = new QPushButton(title_bar);
    close_bt_->setObjectName(QStringLiteral("close_bt"));
    close_bt_->setMaximumSize(10, 10);
    close_bt_->setIcon(QIcon(QStringLiteral(":/img/tips/close")));
    close_bt_->setIconSize(QSize(20, 20));
    // The 26 px right padding of "label_4" mirrors the 16 px row margin plus the 10 px close
    // button on the left, which keeps the text close to the centre of the bar.
    auto* title = new QLabel(QStringLiteral("版本更新"), title_bar);
    title->setObjectName(QStringLiteral("label_4"));
    title->setAlignment(Qt::AlignCenter);
    title_row->addWidget(close_bt_);
    title_row->addWidget(title, 1);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);
    body_column->setSpacing(0);

    auto* info = new QWidget(body);
    info->setObjectName(QStringLiteral("widget_2"));
    info->setFixedHeight(248);
    auto* info_column = new QVBoxLayout(info);
    info_column->setContentsMargins(38, 30, 42, 8);
    info_column->setSpacing(20);
    auto* head = new QWidget(info);
    head->setObjectName(QStringLiteral("widget_4"));
    head->setFixedHeight(48);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->setSpacing(14);
    auto* logo = new QLabel(head);
    logo->setObjectName(QStringLiteral("label_2"));
    logo->setFixedSize(48, 48);
    logo->setScaledContents(true);
    logo->setPixmap(RenderedIcon(QStringLiteral(":/img/home/zerlin_logo"), QSize(48, 48), ratio));
    auto* names = new QWidget(head);
    names->setObjectName(QStringLiteral("widget_6"));
    auto* names_column = new QVBoxLayout(names);
    names_column->setContentsMargins(0, 0, 0, 0);
    names_column->setSpacing(4);
    auto* app_name = new QLabel(names);
    app_name->setObjectName(QStringLiteral("app_name_logo_lb_"));
    app_name->setPixmap(RenderedIcon(QStringLiteral(":/img/home/app_name_logo_small"), QSize(120, 12), ratio));
    auto* version = new QLabel(QStringLiteral("当前版本：") + QLatin1String(kOwnVersion), names);
    version->setObjectName(QStringLiteral("version_name_label"));
    names_column->addStretch();
    names_column->addWidget(app_name);
    names_column->addWidget(version);
    names_column->addStretch();
    head_row->addWidget(logo);
    head_row->addWidget(names, 1);
    auto* line = new QFrame(info);
    line->setObjectName(QStringLiteral("line"));
    line->setFixedHeight(1);
    auto* scroll = new QScrollArea(info);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    // The notes widget follows the viewport's width, so the word-wrapped text breaks to fit and
    // long notes grow downwards only. That is why the horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* notes = new QWidget(scroll);
    notes->setObjectName(QStringLiteral("scroll_content"));
    auto* notes_column = new QVBoxLayout(notes);
    notes_column->setContentsMargins(0, 0, 0, 0);
    notes_column->setSpacing(14);
    auto* offered = new QLabel(QStringLiteral("更新版本：") + release_.name(), notes);
    offered->setObjectName(QStringLiteral("version_num_label"));
    auto* content = new QLabel(release_.content(), notes);
    content->setObjectName(QStringLiteral("content_label"));
    content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    content->setWordWrap(true);
    notes_column->addWidget(offered);
    notes_column->addWidget(content, 1);
    scroll->setWidget(notes);
    info_column->addWidget(head);
    info_column->addWidget(line);
    info_column->addWidget(scroll, 1);

    progress_layout_ = new QWidget(body);
    progress_layout_->setObjectName(QStringLiteral("progress_layout"));
    progress_layout_->setFixedHeight(22);
    auto* progress_row = new QHBoxLayout(progress_layout_);
    progress_row->setContentsMargins(21, 2, 21, 0);
    progress_row->setSpacing(4);
    download_progressbar_ = new QProgressBar(progress_layout_);
    download_progressbar_->setObjectName(QStringLiteral("download_progressbar"));
    download_progressbar_->setFixedHeight(4);
    download_progressbar_->setRange(0, 100);
    download_progressbar_->setValue(0);
    download_progressbar_->setTextVisible(false);
    progress_text_label_ = new QLabel(QStringLiteral("0 MB / 0 MB"), progress_layout_);
    progress_text_label_->setObjectName(QStringLiteral("progress_text_label"));
    progress_row->addWidget(download_progressbar_, 1);
    progress_row->addWidget(progress_text_label_);

    auto* buttons = new QWidget(body);
    buttons->setObjectName(QStringLiteral("widget_3"));
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 20, 0);
    button_row->setSpacing(20);
    ignore_bt_ = new QPushButton(QStringLiteral("忽略"), buttons);
    ignore_bt_->setObjectName(QStringLiteral("ignore_bt"));
    ignore_bt_->setFixedSize(60, 22);
    post_bt_ = new QPushButton(QStringLiteral("立即更新"), buttons);
    post_bt_->setObjectName(QStringLiteral("post_bt"));
    post_bt_->setFixedHeight(22);
    cancel_bt_ = new QPushButton(QStringLiteral("取消"), buttons);
    cancel_bt_->setObjectName(QStringLiteral("cancel_bt"));
    cancel_bt_->setFixedSize(60, 22);
    for (QPushButton* button : {ignore_bt_, post_bt_, cancel_bt_}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one without its having
        // the focus. These three change the state of the update and opt out.
        button->setAutoDefault(false);
    }
    button_row->addStretch();
    button_row->addWidget(ignore_bt_);
    button_row->addWidget(post_bt_);
    button_row->addWidget(cancel_bt_);

    body_column->addWidget(info);
    body_column->addWidget(progress_layout_);
    body_column->addStretch();
    body_column->addWidget(buttons);
    body_column->addSpacing(20);
    outer->addWidget(title_bar);
    outer->addWidget(body, 1);
}

// Switches between the offer and the running download. The close and ignore buttons are hidden
// during a download and shown again only for a release that isn't forced. For a forced one the way
// back leaves them hidden.
void UpdateVersionDialog::ShowDownloading(bool downloading) {
    cancel_bt_->setVisible(downloading);
    progress_layout_->setVisible(downloading);
    post_bt_->setVisible(!downloading);
    if (downloading) {
        close_bt_->setVisible(false);
        ignore_bt_->setVisible(false);
    } else if (!release_.forced()) {
        close_bt_->setVisible(true);
        ignore_bt_->setVisible(true);
    }
}

// A path ending in "/app-1.3.0.exe?x=1" gives "app-1.3.0.exe". Percent escapes are decoded before
// the check, so "a%20b.exe" is tested as "a b.exe" and refused for its space. An address ending in
// "/" has an empty last segment, which the pattern's "+" refuses as well.
QString UpdateVersionDialog::SafeInstallerName(const QString& url) {
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    // The name is the last segment of the address's path: a query or a fragment is not part of it.
    const QString name = QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
    // "." and ".." consist of permitted characters, so the pattern alone would let these directory
    // names through. A leading "-" could be read as an option by a command that receives the name.
    if (!plain.match(name).hasMatch() || name.startsWith(QLatin1Char('-')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        return {};
    }
    return name;
}

// A SHA-256, when given, decides alone: a mismatch doesn't fall back to the MD5. Static and
// working only on its arguments, which lets VerifyInstaller run it on a pool thread without
// touching the dialog.
bool UpdateVersionDialog::InstallerMatches(const QString& path, const AppReleaseInfo& release) {
    if (!release.sha256().isEmpty()) {
        const QString actual = FileSha256(path);
        // An empty digest means the file was not fully read and counts as a mismatch. Case is
        // ignored because FileSha256 yields lowercase hex while the release may use uppercase.
        return !actual.isEmpty() && actual.compare(release.sha256(), Qt::CaseInsensitive) == 0;
    }
    if (release.md5().isEmpty()) {
        return false;
    }
    return AppPaths::FileMd5ByPath(path) == release.md5();
}

// The download target, the file that is hashed and the file handed to the script must be the same
// one. LaunchInstaller passes the folder and the name separately, so a change of the folder here
// has to be made there too.
QString UpdateVersionDialog::InstallerPath(const QString& name) const {
    return AppPaths::AppUpdateDir() + QDir::separator() + name;
}

// Stores the build id of the offered release, not the running one. reject comes last because it
// closes the dialog, which then deletes itself.
void UpdateVersionDialog::onIgnore() {
    ModelProvider::GetInstance()->SetSetting("app_version", "app_version_ignore_version_code", release_.build_id());
    reject();
}

// Does nothing while a check is running. An installer left from an earlier attempt is hashed
// first: a match goes straight to LaunchInstaller, anything else is removed and downloaded again
// to the same path.
void UpdateVersionDialog::onPost() {
    if (verifying_) {
        return;
    }
    const QString name = SafeInstallerName(release_.url());
    if (name.isEmpty()) {
        Refuse();
        return;
    }
    const QString path = InstallerPath(name);
    if (QFile::exists(path)) {
        VerifyInstaller(path, [this, path, name](bool matches) {
            if (matches) {
                LaunchInstaller(name);
                return;
            }
            QFile::remove(path);
            StartDownload(path);
        });
        return;
    }
    StartDownload(path);
}

void UpdateVersionDialog::StartDownload(const QString& path) {
    ShowDownloading(true);
    // Set before the request goes out, because the progress, failure and success slots discard
    // whatever arrives while this is false.
    downloading_ = true;
    emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(release_.url(), path,
                                                              NetworkProvider::DOWNLOAD_APP_INSTALLER, QString());
}

// Returns at once; the verdict arrives later through `then`. Until then verifying_ and the
// disabled button keep onPost from starting a second check or download on the same file.
void UpdateVersionDialog::VerifyInstaller(const QString& path, std::function<void(bool)> then) {
    verifying_ = true;
    post_bt_->setEnabled(false);
    // A child of the dialog: closing the dialog drops the verdict; the hashing itself only reads.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, then = std::move(then)] {
        // The deletion is deferred to the event loop, so reading watcher->result() below is still
        // valid. The state is reset before `then` runs, since `then` may start a download or end
        // the application.
        watcher->deleteLater();
        verifying_ = false;
        post_bt_->setEnabled(true);
        then(watcher->result());
    });
    // The future is set only after finished is connected, so a quick result can't be missed. Path
    // and release are copied into the task because it may outlive the dialog.
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(), [path, release = release_] { return InstallerMatches(path, release); }));
}

// A download whose response is known is aborted now. One requested but not yet reported has
// nothing to abort, so it is counted instead and SlDownloadStart settles the debt.
void UpdateVersionDialog::onCancel() {
    if (response_ != nullptr) {
        AbortOnItsThread(response_.data());
        response_.clear();
    } else if (downloading_) {
        // Its start is still on the way; it is aborted when it comes.
        ++aborts_owed_;
    }
    // Cleared so that late progress, failure or success signals of the cancelled download are
    // ignored, including a failure caused by the abort itself.
    downloading_ = false;
    ShowDownloading(false);
}

// Example: the user starts, cancels before the start is reported and starts again. aborts_owed_ is
// 1, so the first response to arrive is aborted and the count drops to 0. The second one is stored
// in response_, where onCancel can reach it.
void UpdateVersionDialog::SlDownloadStart(QString /*url*/, NetworkProvider::DOWNLOAD_TYPE type, QString /*hashId*/,
                                          Ovinet::HttpResponse* response) {
    if (type != NetworkProvider::DOWNLOAD_APP_INSTALLER || response == nullptr) {
        return;
    }
    // Starts arrive in the order the downloads were asked for, so an owed abort is the oldest one's.
    if (aborts_owed_ > 0) {
        --aborts_owed_;
        AbortOnItsThread(response);
        return;
    }
    response_ = response;
}

void UpdateVersionDialog::SlDownloadProgressChanged(QString /*url*/, qlonglong received, qlonglong /*total*/,
                                                    NetworkProvider::DOWNLOAD_TYPE type, QString /*hashId*/) {
    if (type != NetworkProvider::DOWNLOAD_APP_INSTALLER || !downloading_) {
        return;
    }
    // Measured against the size in the release data, not the total the network reports: 30,000,000
    // of 120,000,000 bytes give 25.
    const float value = std::trunc(static_cast<float>(received) / static_cast<float>(release_.size()) * 100.0f);
    // With a release size of 0 the division yields infinity or NaN. Both fail this test, so the
    // bar keeps its value and the undefined conversion to int is avoided. A value above 100 leaves
    // the bar unchanged too.
    if (value >= 0.0f && value <= 100.0f) {
        download_progressbar_->setValue(static_cast<int>(value));
    }
    download_progressbar_->repaint();
    progress_text_label_->setText(Mb(double(received)) + QStringLiteral(" MB / ") + Mb(double(release_.size())) +
                                  QStringLiteral(" MB"));
}

// Returns to the offer, so the user can try again. Clearing response_ only forgets the pointer and
// deletes nothing.
void UpdateVersionDialog::SlDownloadFail(QString /*url*/, QString message, NetworkProvider::DOWNLOAD_TYPE type,
                                         QString /*hashId*/) {
    if (type != NetworkProvider::DOWNLOAD_APP_INSTALLER || !downloading_) {
        return;
    }
    ZLToast::GetInstance()->ShowToast(3, message);
    response_.clear();
    downloading_ = false;
    ShowDownloading(false);
}

// The reported path is ignored: RunUpdateShell derives it again from the release address, the way
// onPost did when it asked for the download.
void UpdateVersionDialog::SlDownloadSuccess(QString /*url*/, QString /*path*/, NetworkProvider::DOWNLOAD_TYPE type,
                                            QString /*hashId*/) {
    if (type != NetworkProvider::DOWNLOAD_APP_INSTALLER || !downloading_) {
        return;
    }
    response_.clear();
    downloading_ = false;
    RunUpdateShell();
}

void UpdateVersionDialog::Refuse() {
    ZLToast::GetInstance()->ShowToast(3, QString::fromUtf8(kDownloadFailed));
    downloading_ = false;
    ShowDownloading(false);
}

// A mismatching file is deleted before Refuse, so the next attempt downloads afresh instead of
// finding it again.
void UpdateVersionDialog::RunUpdateShell() {
    const QString name = SafeInstallerName(release_.url());
    if (name.isEmpty()) {
        Refuse();
        return;
    }
    // Checked before every start, reused or fresh: a file that does not match is never run.
    const QString installer = InstallerPath(name);
    VerifyInstaller(installer, [this, installer, name](bool matches) {
        if (!matches) {
            QFile::remove(installer);
            Refuse();
            return;
        }
        LaunchInstaller(name);
    });
}

// Both callers come here only after the name and the digest have passed; nothing is checked again
// in this method.
void UpdateVersionDialog::LaunchInstaller(const QString& name) {
    // The folder is writable by the user: the script is written anew rather than trusted.
    const QString folder = AppPaths::AppUpdateDir();
    const QString script = folder + QLatin1Char('/') + QLatin1String(kScriptName);
    // QFile::copy doesn't overwrite, so an existing script has to go first. If it can't be removed
    // the copy fails, and the update is refused instead of running the old script.
    QFile::remove(script);
    if (!QFile::copy(QLatin1String(kScriptResource), script)) {
        Refuse();
        return;
    }
    // Files copied out of Qt's resources are read-only. Owner write access lets the remove above
    // succeed on the next run, on Windows in particular. No execute bit is needed, since elsewhere
    // /bin/sh gets the script as an argument.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
#ifdef Q_OS_WIN
    QProcess::startDetached(QDir::toNativeSeparators(script), {QDir::toNativeSeparators(folder), name});
#else
    QProcess::startDetached(QStringLiteral("/bin/sh"), {script, folder, name});
#endif
    // The helper was started detached, so it outlives this process. The exit follows only after
    // the start, as the last step of the hand-over.
    if (ExitHookSlot()) {
        ExitHookSlot()();
    } else {
        ExitApplication();
    }
}

}  // namespace zerlin
