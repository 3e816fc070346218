#include "app/zerlin_application.h"

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "app/app_lifecycle.h"
#include "app/module_registry.h"
#include "app/open_file_center.h"
#include "app/window_title_default.h"
#include "app/services/home_module_service.h"
#include "center/sensor_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/pinyin/pinyin_preload.h"
#include "util/singleton.h"

namespace zerlin {

ZerlinApplication::ZerlinApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Pellora"));
    setOrganizationDomain(QStringLiteral("pellora.example"));
    setApplicationName(QStringLiteral("Zerlin3"));
    setDesktopFileName(QStringLiteral("Harbelle·Zerlin"));
    setApplicationVersion(QStringLiteral("1.2.4"));
    installEventFilter(new WindowTitleDefault(this));
}

ZerlinApplication::~ZerlinApplication() {
    // Module managers own the top-level windows; widgets must go before the application.
    for (const QPointer<ModuleManagerInterface>& manager : ModuleRegistry::Instances()) {
        delete manager.data();
    }
    ModuleRegistry::Instances().clear();
    DestroyQObjectSingletons();
}

QString ZerlinApplication::LockFilePath() {
    // The user's own runtime folder: in the shared temporary folder another user could create
    // the lock first and keep every start of ours from running.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/zerlin.lock");
}

QString ZerlinApplication::ArgumentFile(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        return {};
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    return !file.isNull() && file.size() > 2 ? file : QString();
}

bool ZerlinApplication::InitZerlin(int argc, char** argv) {
    lock_ = std::make_unique<QLockFile>(LockFilePath());
    // Only a lock whose owner has ended is stale; by default an old lock of a running
    // instance would count as stale after 30 s and be taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError) {
        ForwardArgumentToRunningInstance(argc, argv);
        ZL_LOG_CRITICAL("LOG_CAT_APP") << "warn! warn! warn! ---------studio is running--------------";
        return false;
    }
    // Nobody could hand a file to this process before it held the lock: a mailbox there now is
    // left from an earlier run. One written from here on is kept for the poll, however early.
    OpenFileCenter::GetInstance()->DeleteFile();
    if (lock_->error() != QLockFile::NoError) {
        // Nobody holds it, it just cannot be made: starting beats refusing to start.
        ZL_LOG_WARNING("LOG_CAT_APP") << "single-instance lock unavailable: " << LockFilePath();
    }
    argc_ = argc;
    argv_ = argv;
    StartInitNetwork();
    return true;
}

void ZerlinApplication::ForwardArgumentToRunningInstance(int argc, char** argv) {
    const QString file = ArgumentFile(argc, argv);
    if (file.isEmpty()) {
        std::fputs("Harbelle·Zerlin is already running: switch to its window.\n", stdout);
        std::fflush(stdout);
        return;
    }
    // The running instance has another working folder: hand it a path that does not depend on ours.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    hand_over_failed_ = !OpenFileCenter::GetInstance()->WriteFilePath(absolute);
    const QByteArray shown = QDir::toNativeSeparators(absolute).toLocal8Bit();
    if (hand_over_failed_) {
        std::fprintf(stderr, "Harbelle·Zerlin is already running, but the file could not be handed to it: %s\n",
                     shown.constData());
        return;
    }
    std::fprintf(stdout, "Harbelle·Zerlin is already running: asked it to open %s and come to the front.\n",
                 shown.constData());
    std::fflush(stdout);
}

void ZerlinApplication::StartInitNetwork() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnNetworkInitSuccess, this, &ZerlinApplication::StartInitGrpc);
    bus->InitLocalProvider();
    bus->InitNetworkProvider();
}

void ZerlinApplication::StartInitGrpc() {
    ModelProvider* bus = ModelProvider::GetInstance();
    disconnect(bus, &ModelProvider::SnNetworkInitSuccess, this, &ZerlinApplication::StartInitGrpc);
    connect(bus, &ModelProvider::SnGrpcInitSuccess, this, &ZerlinApplication::StartInitBase);
    bus->InitGrpcProvider();
}

void ZerlinApplication::StartInitBase() {
    disconnect(ModelProvider::GetInstance(), &ModelProvider::SnGrpcInitSuccess, this,
               &ZerlinApplication::StartInitBase);
    InitBaseServices();
    InitModules();
    OpenArgumentFile();
}

void ZerlinApplication::InitModules() {
    RegisterFileAssociation();
    PreloadPhoneTables();
    RegisterModules();
    RemoveLicenseFiles();
    ShowHomePage();
    StartOpenFileTimer();
    start_time_ = QDateTime::currentDateTime();
    SensorCenter::GetInstance()->SetSessionStart(start_time_);
}

void ZerlinApplication::OpenArgumentFile() {
    const QString file = ArgumentFile(argc_, argv_);
    if (!file.isEmpty()) {
        emit HomeModuleService::GetInstance()->SnOpenProgramWorkPath(file);
    }
}

void ZerlinApplication::StartOpenFileTimer() {
    // The stale mailbox went when the lock was taken; what is there now was handed over during
    // start-up and is taken at the first poll.
    if (open_file_timer_ == nullptr) {
        open_file_timer_ = new QTimer(this);
        connect(open_file_timer_, &QTimer::timeout, this, &ZerlinApplication::CheckOpenFileRequest);
    }
    open_file_timer_->start(500);
}

void ZerlinApplication::CheckOpenFileRequest() {
    OpenFileCenter* center = OpenFileCenter::GetInstance();
    if (!center->FileExists()) {
        return;
    }
    const QString path = center->ReadFilePath();
    if (path.isNull() || path.size() < 3) {
        return;
    }
    center->DeleteFile();
    // Anyone who can write the data folder can drop text here: pass on only a file that is there.
    if (!QFileInfo(path).isFile()) {
        ZL_LOG_WARNING("LOG_CAT_APP") << "open file request dropped, no such file: " << path;
        return;
    }
    emit HomeModuleService::GetInstance()->SnOpenProgramWorkPath(path);
    BringWindowsForward();
}

void ZerlinApplication::BringWindowsForward() {
    // The second start told the user this window would answer; it must not stay hidden behind others.
    for (QWidget* window : topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() != Qt::Window) {
            continue;
        }
        if (window->isMinimized()) {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    }
}

bool ZerlinApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        if (!file.isNull() && file.size() >= 3) {
            emit HomeModuleService::GetInstance()->SnOpenProgramWorkPath(file);
        }
    }
    return QApplication::event(event);
}

}  // namespace zerlin
