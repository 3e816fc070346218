/*
 * Rotates through a list of app events, showing each one's picture above a row of dots, and
 * fetches the project archive an event may carry. Init builds the widgets and starts the timer;
 * setAppEvents then takes the events, rebuilds the dots and calls startDown for each. The picture,
 * the dots and the clicks all follow current_index_. A finished download arrives in downSuccess,
 * which checks the digest and unpacks on the worker pool, then reports back on the GUI thread
 * through SnArchiveHandled. Pool tasks work on captured copies and leave the widget's members
 * alone.
 */
#include "view/widget/app_banner_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "util/worker_pool.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// `shown` is for the dot of the current banner, `other` for the rest.
struct DotStyles {
    QString other;
    QString shown;
};

DotStyles DotStylesOf(AppBannerWidget::BannerStyle style) {
    switch (style) {
        case AppBannerWidget::kColouredDots:
            return {QStringLiteral("QLabel{background:" THEME_BANNER_INFO ";}"), QStringLiteral("QLabel{background:" THEME_BANNER_INFO_PICTURE ";}")};
        case AppBannerWidget::kNumberedDots:
            return {QStringLiteral("QLabel{color:" THEME_TEXT ";background:" THEME_BANNER_DOT ";}"),
                    QStringLiteral("QLabel{color:" THEME_TEXT ";background:" THEME_BANNER_NOTICE ";}")};
        case AppBannerWidget::kPictureDots:
        default:
            return {QStringLiteral("QLabel{border:none;image:url(%1);}").arg(QStringLiteral(":/img/tips/indicator1_uncheck")),
                    QStringLiteral("QLabel{border:none;image:url(%1);}").arg(QStringLiteral(":/img/tips/indicator1_check"))};
    }
}

// The name goes into the path unchanged, so callers check it with IsPlainProjectName first.
QString ArchivePathOf(const QString& name) {
    return AppPaths::BannerProjectDir() + QDir::separator() + name + QStringLiteral(".zip");
}

}  // namespace

AppBannerWidget::AppBannerWidget(QWidget* parent) : QWidget(parent) {
    // The provider is shared, so downloads of other kinds arrive here as well; downSuccess filters
    // them by type.
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepDownloadSuccessByNet, this,
            &AppBannerWidget::downSuccess);
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepDownloadFailByNet, this, &AppBannerWidget::downFail);
}

AppBannerWidget::~AppBannerWidget() {
    if (timer_ != nullptr && timer_->isActive()) {
        timer_->stop();
    }
}

// Call it once the widget has its final size, because initWidget reads width and height a single
// time, and before setAppEvents, whose repaint needs widget_bg_.
void AppBannerWidget::Init() {
    initWidget();
    initForm();
}

void AppBannerWidget::initWidget() {
    const int w = width();
    const int h = height();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(0, 0, 0, 0);

    widget_bg_ = new QWidget(this);
    widget_bg_->setObjectName(QStringLiteral("widgetBg"));
    // The 14 pixels left over are the column's spacing of 10 and the dot row's height of 4.
    widget_bg_->setFixedSize(w, h - 14);
    // Lets eventFilter treat a press on the picture like a click on the button.
    widget_bg_->installEventFilter(this);
    widget_bg_->setCursor(Qt::PointingHandCursor);
    auto* bg_layout = new QVBoxLayout(widget_bg_);
    bg_layout->setSpacing(0);
    bg_layout->setAlignment(Qt::AlignBottom);
    // The left margin centres the 130 pixel button: a width of 400 gives 135 on the left and
    // leaves 135 on the right.
    bg_layout->setContentsMargins((w - 130) / 2, 0, 0, 30);

    button_ = new QPushButton(widget_bg_);
    button_->setFixedSize(130, 29);
    button_->setText(tr("点此了解详情 >>"));
    button_->setStyleSheet(QStringLiteral(
        "QPushButton {    color: " THEME_TEXT ";    font-weight: bold;    font-style: italic;    background-color: " THEME_BANNER_BADGE ";"
        "    background-image: url(:img/home/advert_click_background);    border: none;    border-radius: 10px;}"));
    bg_layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &AppBannerWidget::EmitShownEvent);

    indicator_parent_ = new QWidget(this);
    indicator_parent_->setObjectName(QStringLiteral("indicator_parent_widget"));
    indicator_parent_->setFixedSize(w, 4);
    auto* dot_row = new QHBoxLayout(indicator_parent_);
    dot_row->setSpacing(6);
    dot_row->setContentsMargins(0, 0, 0, 0);
    dot_row->setAlignment(Qt::AlignCenter);

    column->addWidget(widget_bg_);
    column->addWidget(indicator_parent_);
}

// Overwrites the interval, dot size and style with defaults, so values given to the setters before
// Init are lost.
void AppBannerWidget::initForm() {
    interval_ = 3000;
    dot_size_ = QSize(4, 4);
    banner_style_ = kPictureDots;
    current_index_ = 0;
    timer_ = new QTimer(this);
    timer_->setInterval(interval_);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&AppBannerWidget::changedAds));
    timer_->start();
}

void AppBannerWidget::changedAds() {
    if (events_.isEmpty() || dots_.isEmpty()) {
        return;
    }
    // Wraps after the last dot: with three dots, 2 goes back to 0. A single dot stays at 0.
    current_index_ = current_index_ >= dots_.size() - 1 ? 0 : current_index_ + 1;
    changedAds(dots_.at(current_index_));
}

void AppBannerWidget::changedAds(QLabel* dot) {
    // A dot that is no longer in the list gives -1 and is ignored.
    const int index = dots_.indexOf(dot);
    if (index < 0 || index >= events_.size()) {
        return;
    }
    const DotStyles styles = DotStylesOf(banner_style_);
    // With a single event there is nothing to tell apart, so its dot gets no style.
    if (events_.size() > 1) {
        for (QLabel* each : dots_) {
            each->setStyleSheet(each == dot ? styles.shown : styles.other);
        }
    }
    current_index_ = index;
    const QString image = events_.at(index).image();
    // Only the file name of the event's image path is used, looked up in the local picture folder;
    // a picture that is not there yet leaves the background empty.
    const QString picture =
        image.isEmpty() ? QString() : AppPaths::HeadImgDir() + QDir::separator() + AppPaths::FileNameOfPath(image);
    if (!picture.isEmpty() && QFile::exists(picture)) {
        widget_bg_->setStyleSheet(QStringLiteral("QWidget#widgetBg:hover{image:url(%1); border: 0.5px solid white;}")
                                      .arg(picture) +
                                  QStringLiteral("QWidget#widgetBg{image:url(%1);}").arg(picture));
    } else {
        widget_bg_->setStyleSheet(QStringLiteral("QWidget#widgetBg{image:url(none);}"));
    }
}

// Accepts a name that stays one single path component: "spring" or "a.b" passes, while "..", "a/b"
// and an empty name do not.
bool AppBannerWidget::IsPlainProjectName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

namespace {

// A folder opened under `root` one level at a time, each level created when missing; a link or
// a file on the way refuses the whole path, so nothing is ever created through a link. -1 then.
int OpenFolderInside(int root, const QStringList& levels) {
    // Works on a duplicate, so the loop can close each level as it moves down while the caller's
    // root stays open. With no levels, the duplicate itself is returned, and the caller closes it.
    int folder = ::dup(root);
    for (const QString& level : levels) {
        if (folder < 0) {
            return -1;
        }
        const QByteArray name = QFile::encodeName(level);
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder, name.constData(), kFlags);
        // EEXIST means the folder appeared between the two calls, which is as good as having made
        // it. The second open uses the same flags, so a link that appeared instead is still
        // refused.
        if (next < 0 && errno == ENOENT && (::mkdirat(folder, name.constData(), 0755) == 0 || errno == EEXIST)) {
            next = ::openat(folder, name.constData(), kFlags);
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

// Closes the descriptor on every way out of a scope, including `continue` and `break`; -1 stands
// for none.
struct FolderCloser {
    int fd;
    ~FolderCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

// Works in two passes: the first turns the archive's entries into a plan and checks them, the
// second writes the plan. Returns true only when every entry was written. A false from the second
// pass can leave earlier entries on disk. It uses no widget state, so it can run on the pool.
bool AppBannerWidget::UnpackInside(const QString& archive, const QString& target_dir) {
    const auto refuse = [](const QString& entry, const char* why) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "banner archive refused, " << why << ": " << entry;
        return false;
    };
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        return false;
    }
    // The count the archive declares is all its central directory is read for.
    if (zip.getEntriesCount() > kMaxBannerEntries) {
        return refuse(archive, "too many entries");
    }

    // Everything is checked before anything is written: a refused archive leaves no trace.
    struct Entry {
        QString name;
        QStringList levels;  // folders below the target folder
        QString file;        // empty for a folder
        qint64 size = 0;     // as declared
    };
    QList<Entry> plan;
    qint64 declared_total = 0;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Counts the entries actually met, since the check above relies on the declared number.
        if (plan.size() >= kMaxBannerEntries) {
            return refuse(archive, "too many entries");
        }
        if (!zip.getCurrentFileInfo(&info)) {
            return false;
        }
        const QString& name = info.name;
        // Resolves inner dots before the test: "a/../b" becomes "b" and passes, "a/../../b"
        // becomes "../b" and is refused.
        const QString clean = QDir::cleanPath(name);
        if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')) || clean == QLatin1String(".") ||
            clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
            return refuse(name, "an entry leaves its folder");
        }
        // The high half of the attributes is the Unix mode when the archive carries one; a
        // link (or a device, a pipe...) would be recreated as such and written through later.
        const quint32 type = (info.externalAttr >> 16) & 0170000;
        // Attributes of 0x81A40000 give mode 0100644 and so type 0100000, a plain file. Type 0
        // means no mode was stored; then a trailing slash in the name decides whether the entry is
        // a folder.
        if (type != 0 && type != 0100000 && type != 0040000) {
            return refuse(name, "an entry is not a plain file or folder");
        }
        const bool folder = type == 0040000 || name.endsWith(QLatin1Char('/'));
        const qint64 size = static_cast<qint64>(info.uncompressedSize);
        declared_total += folder ? 0 : size;
        // A declared size too large for a qint64 turns negative in the cast and is refused here.
        // The total is tested after each entry, so the walk ends at the first one that exceeds the
        // limit.
        if (size < 0 || declared_total > kMaxBannerBytes) {
            return refuse(name, "larger than a banner project");
        }
        Entry entry{name, clean.split(QLatin1Char('/')), QString(), size};
        // "a/b/c.png" becomes the levels a and b with the file c.png; the folder "a/b/" keeps both
        // levels and an empty file.
        if (!folder) {
            entry.file = entry.levels.takeLast();
        }
        plan.append(entry);
    }
    // The walk also ends when reading fails, and a plan cut short that way must not be written.
    if (zip.getZipError() != UNZ_OK) {
        return false;
    }

    QDir().mkpath(target_dir);  // the data folder itself is ours
    // The folders and files below are reached from this descriptor, not by path, so a path changed
    // midway does not redirect them.
    const FolderCloser root{::open(QFile::encodeName(target_dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (root.fd < 0) {
        return false;
    }
    // One failed entry makes the result false, but the loop still tries the others.
    bool all = true;
    qint64 written_total = 0;
    for (const Entry& entry : plan) {
        const FolderCloser folder{OpenFolderInside(root.fd, entry.levels)};
        if (folder.fd < 0) {
            // A link already lying in the folder must not carry the entry elsewhere either.
            refuse(entry.name, "its folder is a link or not a folder");
            all = false;
            continue;
        }
        // A folder entry is finished here: OpenFolderInside has already created it.
        if (entry.file.isEmpty()) {
            continue;
        }
        const QByteArray file_name = QFile::encodeName(entry.file);
        // A file (or link) of that name is replaced; a new file is never opened through a link.
        ::unlinkat(folder.fd, file_name.constData(), 0);
        const int fd = ::openat(folder.fd, file_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0644);
        // Once the open succeeds, AutoCloseHandle makes out.close() close the descriptor too; on
        // failure it is closed by hand.
        QFile out;
        if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) {
                ::close(fd);
            }
            all = false;
            continue;
        }
        QuaZipFile in(&zip);
        bool written = zip.setCurrentFile(entry.name) && in.open(QIODevice::ReadOnly);
        // The header's sizes may lie: the copy stops one byte past the declared size.
        qint64 copied = 0;
        char buffer[64 * 1024];
        qint64 got = 0;
        while (written && (got = in.read(buffer, sizeof buffer)) > 0) {
            copied += got;
            // Tested before the write: with a declared size of 100, a block that brings the count
            // to 101 or more is dropped whole, so the file never grows past its declaration.
            if (copied > entry.size || written_total + copied > kMaxBannerBytes) {
                refuse(entry.name, "inflates past its declared size");
                written = false;
                break;
            }
            written = out.write(buffer, got) == got;
        }
        // Has to precede the error check below, because a checksum mismatch is reported when the
        // entry is closed.
        if (in.isOpen()) {
            in.close();
        }
        // The loop ends with 0 at the end of the data and a negative value on a read error, so
        // only 0 counts as complete. An empty file passes with no write at all.
        written = written && got == 0 && in.getZipError() == UNZ_OK;
        out.close();
        // Failed entries count towards the limit as well.
        written_total += copied;
        // Removes a partly written file, so no truncated one is left behind.
        if (!written) {
            ::unlinkat(folder.fd, file_name.constData(), 0);
            all = false;
            if (copied > entry.size) {
                break;  // a lying archive: nothing more of it is trusted
            }
        }
    }
    zip.close();
    return all;
}

void AppBannerWidget::downSuccess(QString /*url*/, QString /*path*/, NetworkProvider::DOWNLOAD_TYPE type,
                                  QString hash_id) {
    if (type != NetworkProvider::DOWNLOAD_BANNER_PACKAGE || !IsPlainProjectName(hash_id)) {
        return;
    }
    const QString archive = ArchivePathOf(hash_id);
    // Only an archive that is the one the event names is unpacked; any other is dropped, so the
    // next start fetches it again.
    QString expected;
    // When no event carries the name, the digest stays empty and the task below removes the
    // archive.
    for (const AppEventInfo& event : events_) {
        if (event.zrlp_name() == hash_id) {
            expected = event.zrlp_md5();
            break;
        }
    }
    // Hashing and unpacking read and write megabytes: on the pool, never on the GUI thread.
    QPointer<AppBannerWidget> self(this);
    zerlin::WorkerPool()->start([self, archive, expected, hash_id, folder = AppPaths::BannerProjectDir()] {
        bool unpacked = false;
        if (expected.isEmpty() || AppPaths::FileMd5ByPath(archive).compare(expected, Qt::CaseInsensitive) != 0) {
            ZL_LOG_WARNING("LOG_CAT_APP") << "banner archive dropped, its digest does not match: " << hash_id;
            QFile::remove(archive);
        } else {
            unpacked = UnpackInside(archive, folder);
        }
        // Goes through the application object, which outlives the widget. The pointer is tested
        // and the signal emitted on the GUI thread, where the widget cannot vanish between the
        // two.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, hash_id, unpacked] {
                if (self) {
                    emit self->SnArchiveHandled(hash_id, unpacked);
                }
            },
            Qt::QueuedConnection);
    });
}

// A failed download changes nothing here, and the banners keep rotating.
void AppBannerWidget::downFail(QString, QString, NetworkProvider::DOWNLOAD_TYPE, QString) {}

void AppBannerWidget::startDown(AppEventInfo event) {
    // An event without an address has no project to fetch.
    if (event.zrlp_uri().isEmpty()) {
        return;
    }
    // The name comes from the server and becomes a path: only a plain file name is taken.
    if (!IsPlainProjectName(event.zrlp_name())) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "banner project skipped, not a plain name: "
                                      << event.zrlp_name();
        return;
    }
    const QString archive = ArchivePathOf(event.zrlp_name());
    // An archive already there is hashed on the pool: it may be as large as the server made it.
    zerlin::WorkerPool()->start([archive, event] {
        // A matching archive is kept and not requested again; one that differs is removed before
        // the new download.
        if (QFile::exists(archive)) {
            if (AppPaths::FileMd5ByPath(archive) == event.zrlp_md5()) {
                return;
            }
            QFile::remove(archive);
        }
        // Emitted from a pool thread, so receivers living in other threads get it queued under
        // Qt's automatic connection. The last argument is the name downSuccess compares with its
        // hash_id.
        emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(event.zrlp_uri(), archive,
                                                                  NetworkProvider::DOWNLOAD_BANNER_PACKAGE,
                                                                  event.zrlp_name());
    });
}

void AppBannerWidget::setInterval(int interval) {
    if (interval != interval_) {
        interval_ = interval;
        if (timer_ != nullptr) {
            timer_->setInterval(interval);
        }
    }
}

void AppBannerWidget::setBannerFixedSize(QSize size) {
    if (size != dot_size_) {
        dot_size_ = size;
        for (QLabel* dot : dots_) {
            dot->setFixedSize(size);
        }
    }
}

// Leaving the numbered style clears the numbers at once, while the new colours arrive with the
// next change of banner. Numbers are written only in setAppEvents, so choose kNumberedDots before
// handing over the events.
void AppBannerWidget::setBannerStyle(BannerStyle style) {
    if (style == banner_style_) {
        return;
    }
    banner_style_ = style;
    if (style != kNumberedDots) {
        for (QLabel* dot : dots_) {
            dot->clear();
        }
    }
}

// Keeps dots_ and events_ parallel, dot i belonging to event i; changedAds depends on that to find
// the event of a dot.
void AppBannerWidget::setAppEvents(QList<AppEventInfo> events) {
    events_ = events;
    // Deleting a dot also takes it out of the row's layout; the list is cleared right after, as
    // its pointers are dead.
    qDeleteAll(dots_);
    dots_.clear();
    for (int i = 0; i < events_.size(); ++i) {
        auto* dot = new QLabel(indicator_parent_);
        if (indicator_parent_ != nullptr && indicator_parent_->layout() != nullptr) {
            indicator_parent_->layout()->addWidget(dot);
        }
        dot->setFixedSize(dot_size_);
        dot->setAlignment(Qt::AlignCenter);
        if (banner_style_ == kNumberedDots) {
            dot->setText(QString::number(i + 1));
        }
        dots_.append(dot);
        startDown(events_.at(i));
    }
    changedAds();
}

bool AppBannerWidget::eventFilter(QObject* object, QEvent* event) {
    if (object == widget_bg_ && event->type() == QEvent::MouseButtonPress) {
        EmitShownEvent();
    }
    // The press is only observed, not consumed, so the background still handles it as usual.
    return QWidget::eventFilter(object, event);
}

// Serves both the button and the picture. An empty new list leaves current_index_ at its old
// value, hence the range check.
void AppBannerWidget::EmitShownEvent() {
    if (!events_.isEmpty() && current_index_ >= 0 && current_index_ < events_.size()) {
        emit SnAppBannerClick(events_.at(current_index_));
    }
}

}  // namespace zerlin
