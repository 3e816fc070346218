// Start-up runs in this test process as the running instance; second starts are the real
// executable in a process of its own, both in one temporary user.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

#include "app/app_lifecycle.h"
#include "app/crash/crash_handler.h"
#include "app/module_registry.h"
#include "app/open_file_center.h"
#include "app/services/home_module_service.h"
#include "app/zerlin_application.h"
#include "center/app_config_center.h"
#include "center/user_work_center.h"
#include "isolated_user.h"
#include "models/model_provider.h"
#include "view/home/home_manager.h"
#include "view/home/home_widget.h"
#include "util/singleton.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "util/worker_pool.h"

using zerlin::HomeModuleService;
using zerlin::ModelProvider;
using zerlin::OpenFileCenter;
using zerlin::ZerlinApplication;

namespace {

constexpr int kWaitMs = 60000;  // generous: the providers start under the sanitizers on a busy machine

// An empty work as the editor makes one: with its first tempo, which every file that opens has.
QString SaveEmptyProject(const QString& path) {
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0f);
    EXPECT_TRUE(zerlin::ProjectFileManager::SaveProject(work, path));
    return path;
}

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        IsolatedUser::KeepServicesOnLoopback();
        // The synthesis endpoint points at a loopback listener that stands in for the service.
        ASSERT_TRUE(fake_service_.listen(QHostAddress::LocalHost));
        QObject::connect(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath, &context_,
                         [this](const QString& path) { Record(QStringLiteral("open ") + path); });
        QObject::connect(HomeModuleService::GetInstance(), &HomeModuleService::SnShowHomePageByHomeService,
                         &context_, [this] {
                             bool all = true;
                             for (int kind = 0; kind <= 5; ++kind) {
                                 all = all && ModelProvider::GetInstance()->HasProvider(kind);
                             }
                             Record(all ? QStringLiteral("show, six providers") : QStringLiteral("show"));
                         });
        ModelProvider* bus = ModelProvider::GetInstance();
        // Direct: recorded on the provider's own thread, when the signal is emitted.
        QObject::connect(
            bus, &ModelProvider::SnNetworkInitSuccess, &context_,
            [this, bus] {
                Record(bus->HasProvider(ModelProvider::kWorkRenderingProvider) ? QStringLiteral("network late")
                                                                                : QStringLiteral("network"));
            },
            Qt::DirectConnection);
        QObject::connect(
            bus, &ModelProvider::SnGrpcInitSuccess, &context_,
            [this, bus] {
                Record(bus->HasProvider(ModelProvider::kDatabaseProvider) ? QStringLiteral("grpc late")
                                                                           : QStringLiteral("grpc"));
            },
            Qt::DirectConnection);
    }

    void TearDown() override {
        // ReleaseForExit() runs once per process; every test here starts the editor again.
        zerlin::ReleaseServices();
        ModelProvider::GetInstance()->WaitForProviderThreads();
        zerlin::WaitForPools();
        // As the application object does at exit: the next start finds none of this one's
        // modules, windows or services.
        for (const QPointer<zerlin::ModuleManagerInterface>& manager : zerlin::ModuleRegistry::Instances()) {
            delete manager.data();
        }
        zerlin::ModuleRegistry::Instances().clear();
        zerlin::DestroyQObjectSingletons();
    }

    /// Runs this process's start-up with `args` after the program name, until the home page shows.
    void StartHere(const QStringList& args) {
        BeginStart(args);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Events().join(',').contains(QStringLiteral("show")); }, kWaitMs));
        QCoreApplication::processEvents();
    }
    /// Takes the lock and starts stage 1; the later stages wait for the event loop.
    void BeginStart(const QStringList& args) {
        arg_bytes_ = {QByteArray("zerlin")};
        for (const QString& arg : args) {
            arg_bytes_.push_back(arg.toLocal8Bit());
        }
        argv_.clear();
        for (QByteArray& bytes : arg_bytes_) {
            argv_.push_back(bytes.data());
        }
        auto* app = static_cast<ZerlinApplication*>(qApp);
        ASSERT_TRUE(app->InitZerlin(static_cast<int>(argv_.size()), argv_.data()));
        // Stage 2 runs from the event loop, so the endpoint is in place before the provider reads it.
        ModelProvider::GetInstance()->SetSetting(
            "app_setting", "synthesis_endpoint", QStringLiteral("127.0.0.1:%1").arg(fake_service_.serverPort()));
    }

    /// Starts the executable as a second instance and returns its exit code.
    int RunSecond(const QStringList& args) {
        QProcess second;
        second.setProcessEnvironment(IsolatedUser::Environment());
        second.start(QStringLiteral(ZERLIN_EXECUTABLE), args);
        EXPECT_TRUE(second.waitForFinished(kWaitMs));
        last_stderr_ = QString::fromLocal8Bit(second.readAllStandardError());
        last_stdout_ = QString::fromLocal8Bit(second.readAllStandardOutput());
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    void Record(const QString& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.append(event);
    }
    QStringList Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    QStringList Opens() { return Events().filter(QRegularExpression(QStringLiteral("^open "))); }

    IsolatedUser user_;
    QTcpServer fake_service_;
    QObject context_;
    std::vector<QByteArray> arg_bytes_;
    std::vector<char*> argv_;
    QString last_stderr_;
    QString last_stdout_;
    std::mutex mutex_;
    QStringList events_;
};

TEST_F(StartUpTest, StagesRunInOrderAndTheArgumentFileWaitsOnTheHomePageForTheLogin) {
    const QString project = SaveEmptyProject(user_.Path(QStringLiteral("song.zrlp3")));
    StartHere({project});
    QTest::qWait(100);
    EXPECT_EQ(Events(), QStringList({QStringLiteral("network"), QStringLiteral("grpc"),
                                     QStringLiteral("show, six providers"), QStringLiteral("open ") + project}));

    // The home page comes first; nobody is logged in, so the file waits there.
    auto* home = zerlin::ModuleRegistry::GetModule<zerlin::HomeManager>(nullptr);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->home_widget(), nullptr);
    EXPECT_TRUE(home->home_widget()->isVisible());
    EXPECT_EQ(home->home_widget()->pending_shell_path(), project);
    EXPECT_FALSE(home->home_widget()->pending_open_timer()->isActive());
    EXPECT_TRUE(static_cast<ZerlinApplication*>(qApp)->StartTime().isValid());
}

TEST_F(StartUpTest, TheHomePageTakesTheExportChoicesOfTheLastRun) {
    {
        QSettings settings(IsolatedUser::SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("project/project_export_setting_1"),
                          QStringLiteral(R"({"bit":1,"dwg":2,"is_sub_track":1,"sample":1,"save_path":"/导出"})"));
    }
    StartHere({});
    const zerlin::ExportAudioSetting* setting = zerlin::AppConfigCenter::GetInstance()->GetExportSetting();
    EXPECT_EQ(setting->save_path(), QStringLiteral("/导出"));
    EXPECT_EQ(setting->format_index(), 2);
    EXPECT_EQ(setting->quality_index(), 1);
    EXPECT_EQ(setting->sample(), 1);
    EXPECT_EQ(setting->is_sub_track(), 1);
}

TEST_F(StartUpTest, ShortArgumentsOpenNothing) {
    StartHere({QStringLiteral("ab")});
    QTest::qWait(100);
    EXPECT_TRUE(Opens().isEmpty()) << Events().join(',').toStdString();
}

TEST_F(StartUpTest, SecondStartHandsItsFileToTheRunningInstance) {
    StartHere({});
    const QString project = SaveEmptyProject(user_.Path(QStringLiteral("second.zrlp3")));

    EXPECT_EQ(RunSecond({project}), 0);
    EXPECT_TRUE(last_stderr_.contains(QStringLiteral("studio is running"))) << last_stderr_.toStdString();
    EXPECT_TRUE(last_stdout_.contains(QStringLiteral("asked it to open ") + QDir::toNativeSeparators(project)))
        << last_stdout_.toStdString();
    QElapsedTimer handed_over;
    handed_over.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Opens().isEmpty(); }, kWaitMs));
    EXPECT_EQ(Opens(), QStringList({QStringLiteral("open ") + project}));
    EXPECT_FALSE(QFile::exists(OpenFileCenter::GetInstance()->FileName()));
    RecordProperty("hand_over_ms", static_cast<int>(handed_over.elapsed()));
}

TEST_F(StartUpTest, SecondStartWithoutAFileChangesNothing) {
    StartHere({});
    const QStringList before = Events();
    for (const QStringList& args : {QStringList(), QStringList({QStringLiteral("ab")})}) {
        EXPECT_EQ(RunSecond(args), 0);
        EXPECT_FALSE(QFile::exists(OpenFileCenter::GetInstance()->FileName()));
        EXPECT_TRUE(last_stdout_.contains(QStringLiteral("already running"))) << last_stdout_.toStdString();
    }
    QTest::qWait(1200);  // more than two polls
    EXPECT_EQ(Events(), before);
}

// A file handed over while this instance still waited on its providers used to be deleted
// unread when the poll started; a mailbox left from an earlier run is still dropped.
TEST_F(StartUpTest, AFileHandedOverDuringStartUpOpensOnceStarted) {
    const QString stale = SaveEmptyProject(user_.Path(QStringLiteral("stale.zrlp3")));
    ASSERT_TRUE(OpenFileCenter::GetInstance()->WriteFilePath(stale));
    const QString project = SaveEmptyProject(user_.Path(QStringLiteral("early.zrlp3")));
    BeginStart({});
    // The event loop has not run yet: this instance still waits for its network provider.
    EXPECT_FALSE(Events().join(',').contains(QStringLiteral("show")));
    EXPECT_EQ(RunSecond({project}), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !Opens().isEmpty() && Events().join(',').contains(QStringLiteral("show")); }, kWaitMs))
        << Events().join(',').toStdString();
    QTest::qWait(600);
    EXPECT_EQ(Opens(), QStringList({QStringLiteral("open ") + project}));
    EXPECT_FALSE(QFile::exists(OpenFileCenter::GetInstance()->FileName()));
}

TEST_F(StartUpTest, TwoHandOversWithinOnePollOpenOnlyTheSecond) {
    StartHere({});
    const QString first = SaveEmptyProject(user_.Path(QStringLiteral("first.zrlp3")));
    const QString second = SaveEmptyProject(user_.Path(QStringLiteral("second.zrlp3")));
    // Both written before the event loop runs again, so no poll falls between them.
    ASSERT_TRUE(OpenFileCenter::GetInstance()->WriteFilePath(first));
    ASSERT_TRUE(OpenFileCenter::GetInstance()->WriteFilePath(second));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Opens().isEmpty(); }, kWaitMs));
    QTest::qWait(1200);
    EXPECT_EQ(Opens(), QStringList({QStringLiteral("open ") + second}));
}

// The mailbox used to pass on whatever text it held.
TEST_F(StartUpTest, AMailboxNamingNoFileIsDroppedWithoutAnOpen) {
    StartHere({});
    ASSERT_TRUE(OpenFileCenter::GetInstance()->WriteFilePath(user_.Path(QStringLiteral("missing.zrlp3"))));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QFile::exists(OpenFileCenter::GetInstance()->FileName()); }, kWaitMs));
    QTest::qWait(600);
    EXPECT_TRUE(Opens().isEmpty());
}

TEST_F(StartUpTest, ALockLeftByAKilledProcessIsTakenOver) {
    QProcess first;
    first.setProcessEnvironment(IsolatedUser::Environment());
    first.start(QStringLiteral(ZERLIN_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    // The lock file exists before its owner has written its pid into it; killed in between, it leaves
    // an empty file that names no owner, which is not the lock this test is about.
    const qint64 first_pid = first.processId();
    ASSERT_TRUE(QTest::qWaitFor(
        [first_pid] {
            QLockFile lock(ZerlinApplication::LockFilePath());
            qint64 pid = 0;
            return lock.getLockInfo(&pid, nullptr, nullptr) && pid == first_pid;
        },
        kWaitMs));
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    ASSERT_TRUE(QFile::exists(ZerlinApplication::LockFilePath()));

    StartHere({});
    EXPECT_TRUE(Events().contains(QStringLiteral("show, six providers")));
}

// The lock is per user: one in the shared temporary folder could be taken by anyone.
TEST(StartUpLockTest, LivesInTheUsersRuntimeFolder) {
    IsolatedUser user;
    EXPECT_EQ(QFileInfo(ZerlinApplication::LockFilePath()).absolutePath(), user.Path(QStringLiteral("run")));
}

TEST(CrashDumpTest, ASegfaultLeavesOneDumpAndTheNextStartStoresItsIds) {
    IsolatedUser user;
    const QString win = zerlin::AppPaths::DataFilePath(QStringLiteral("win"));
    EXPECT_EXIT(
        {
            zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(42, std::make_shared<zerlin::Work>());
            const zerlin::CrashHandler handler(win, &zerlin::OnMinidumpWritten, nullptr);
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const QStringList dumps = QDir(win).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    QFile dump(QDir(win).filePath(dumps.first()));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray content = dump.readAll();
    EXPECT_TRUE(content.startsWith("signal 11\nbacktrace:\n")) << content.left(200).toStdString();

    IsolatedUser::KeepServicesOnLoopback();
    // The home page takes the crashed work's id once the update check has answered or timed out
    // (to offer its backup), unless a file handed to the start waits there for a login: so what
    // is read below is what the start stored, however long the start takes.
    QTcpServer silent_service;
    ASSERT_TRUE(silent_service.listen(QHostAddress::LocalHost));
    {
        QSettings settings(IsolatedUser::SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("app_setting/rest_service_base"),
                          QStringLiteral("http://127.0.0.1:%1").arg(silent_service.serverPort()));
    }
    QProcess next;
    QProcessEnvironment env = IsolatedUser::Environment();
    env.insert(QStringLiteral("ZERLIN_EXIT_AFTER_START"), QStringLiteral("1"));
    next.setProcessEnvironment(env);
    next.start(QStringLiteral(ZERLIN_EXECUTABLE), {SaveEmptyProject(user.Path(QStringLiteral("waiting.zrlp3")))});
    ASSERT_TRUE(next.waitForFinished(kWaitMs));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();

    const QSettings settings(IsolatedUser::SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("crash_with_log/cl_latest_crash_dump_id")).toString(),
              QFileInfo(dumps.first()).completeBaseName());
    EXPECT_EQ(settings.value(QStringLiteral("crash_with_log/cl_latest_crash_work_id")).toInt(), 42);
}

}  // namespace
