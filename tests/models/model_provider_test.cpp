/*
 * Drives the model bus from outside and checks what it answers before, during and after the life
 * of its providers. Each test works on a temporary data root, and the fixture takes the bus
 * singleton down in a fixed order: release signal, wait for the threads, destruction. Tests act
 * through the bus's methods and signals, then read the outcome from its getters, the settings file
 * or guarded pointers to a provider and its thread. The network provider's start is announced from
 * another thread, so it is counted through a queued connection that needs a running event loop.
 */
#include "models/model_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include "models/local_provider.h"
#include "models/models_test_env.h"

using zerlin::ModelProvider;

namespace {

// Linux keeps one directory per live thread under /proc/self/task, so the number of entries
// without "." and ".." is the thread count at this moment. It covers the whole process, not just
// the bus.
int ProcessThreadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A fresh bus per test on a temporary data root; whatever the test created is released and
// its threads are waited for, so nothing leaks into the next test.
class ModelProviderTest : public ::testing::Test {
protected:
    // The order matters: the release signal makes the bus let go of its providers, the wait lets
    // their threads end, and only then is the singleton deleted. The data root is a member and so
    // still exists while this runs.
    void TearDown() override {
        emit bus()->SnRelease();
        bus()->WaitForProviderThreads();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    ModelProvider* bus() { return ModelProvider::GetInstance(); }
    QString SettingsFile() const { return QDir(data_root_.path()).filePath(QStringLiteral("Config/setting.ini")); }

    zerlin::testing::ScopedDataRoot data_root_;
};

// Counts the network provider's start on this thread. A QSignalSpy's wait() misses a signal
// another thread sends before the wait begins (it compares with the count it finds on entry),
// and the provider's thread often starts first on a busy machine.
struct InitCount {
    // Must be built before the provider is started, or the signal goes by uncounted. The context
    // lives on the constructing thread, so the increment is posted there; count needs no lock but
    // moves only while that thread's event loop runs.
    explicit InitCount(ModelProvider* bus) {
        QObject::connect(bus, &ModelProvider::SnNetworkInitSuccess, &context, [this] { ++count; }, Qt::QueuedConnection);
    }
    bool Wait() {
        return QTest::qWaitFor([this] { return count > 0; }, 120000);
    }
    QObject context;
    int count = 0;
};

}  // namespace

// The fallbacks differ from the zero value of their type (7, 120.0, true, "-", "geo"), so a getter
// that answered a default-constructed value would fail here.
TEST_F(ModelProviderTest, SettingsAnswerTheirFallbacksWithoutALocalProvider) {
    EXPECT_EQ(bus()->GetSettingInt("preferences", "preferences_beat_x", 7), 7);
    EXPECT_EQ(bus()->GetSettingDouble("preferences", "preferences_bpm", 120.0), 120.0);
    EXPECT_TRUE(bus()->GetSettingBool("preferences", "preferences_auto_breath", true));
    EXPECT_EQ(bus()->GetSettingString("preferences", "preferences_tone", QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(bus()->GetSettingByteArray("preferences", "preferences_geometry_1_2_1_4", "geo"), QByteArray("geo"));
    EXPECT_TRUE(bus()->GetSettingStringList("singer", "singer_collect").isEmpty());
    EXPECT_FALSE(bus()->GetProjectSetting("p", "proj_setting_singer_list", QStringLiteral("x")).isValid())
        << "the project-setting fallback is an invalid variant, not the default";

    bus()->SetSetting("preferences", "preferences_bpm", 95.5);
    EXPECT_FALSE(QFileInfo::exists(SettingsFile()));
}

TEST_F(ModelProviderTest, SettingsGoThroughTheLocalProviderOnceItExists) {
    bus()->InitLocalProvider();
    ASSERT_NE(bus()->GetLocalProvider(), nullptr);
    EXPECT_EQ(bus()->GetSettingDouble("preferences", "preferences_bpm", 120.0), 120.0);

    bus()->SetSetting("preferences", "preferences_bpm", 95.5);
    QSettings on_disk(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(on_disk.value(QStringLiteral("preferences/preferences_bpm")).toDouble(), 95.5)
        << "the value is on disk when SetSetting returns";
    EXPECT_EQ(bus()->GetSettingDouble("preferences", "preferences_bpm", 120.0), 95.5);
}

// Settings are read from the rendering and network threads while the GUI thread may release the
// providers: a read either reaches the live provider or answers its fallback, never a freed one.
TEST_F(ModelProviderTest, SettingsReadFromAnotherThreadSurviveTheRelease) {
    bus()->InitLocalProvider();
    // Stored 3 and fallback 4 differ, so each read shows which path answered it.
    ASSERT_TRUE(bus()->SetSetting("preferences", "preferences_beat_x", 3));
    std::atomic<bool> released{false};
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        // Some reads after the release, so both answers are seen.
        int after = 0;
        while (after < 200) {
            // Sampled before the read: if the flag was already set, the release had finished and 4
            // is the one right answer. Sampled afterwards, a read that got 3 just before the
            // release could be counted as wrong.
            const bool was_released = released;
            const int value = bus()->GetSettingInt("preferences", "preferences_beat_x", 4);
            if (value != 3 && value != 4) {
                ++wrong;
            }
            if (was_released && value != 4) {
                ++wrong;
            }
            after += was_released ? 1 : 0;
            ++reads;
        }
    });
    while (reads < 200) {
        std::this_thread::yield();
    }
    emit bus()->SnRelease();
    released = true;
    // Runs the pending deferred deletions without an event loop, while the reader may still be
    // going.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the provider is freed now
    reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(ModelProviderTest, UnknownKindCreatesNoThreadAndNoEntry) {
    // This test first touches the bus in the next line, so an equal count at the end also shows
    // that building the bus starts no thread.
    const int threads_before = ProcessThreadCount();
    bus()->CreateProvider(6, true);
    bus()->CreateProvider(-1, true);
    EXPECT_FALSE(bus()->HasProvider(6));
    EXPECT_FALSE(bus()->HasProvider(-1));
    EXPECT_EQ(ProcessThreadCount(), threads_before);
}

TEST_F(ModelProviderTest, ASecondProviderOfTheSameKindIsRefused) {
    bus()->InitLocalProvider();
    zerlin::LocalProvider* first = bus()->GetLocalProvider();
    bus()->InitLocalProvider();
    EXPECT_EQ(bus()->GetLocalProvider(), first);
}

TEST_F(ModelProviderTest, ThreadedProviderInitialisesOnItsOwnThreadAndReleaseEndsIt) {
    QThread* init_thread = nullptr;
    // A direct connection runs the lambda on the emitting thread, which is the value wanted; a
    // queued one would record this thread.
    QObject::connect(
        bus(), &ModelProvider::SnNetworkInitSuccess, bus(), [&init_thread] { init_thread = QThread::currentThread(); },
        Qt::DirectConnection);
    // Connected after the direct lambda. Qt calls slots in connection order, so init_thread is
    // written before the increment is posted and can be read once Wait() has returned.
    InitCount ready(bus());
    bus()->InitLocalProvider();
    bus()->InitNetworkProvider();
    ASSERT_TRUE(ready.Wait());
    ASSERT_NE(init_thread, nullptr);
    EXPECT_NE(init_thread, QThread::currentThread()) << "SlThreadInit runs on the provider's thread";
    EXPECT_TRUE(bus()->HasProvider(ModelProvider::kNetworkProvider));

    QPointer<QThread> thread(init_thread);
    QPointer<zerlin::LocalProvider> local(bus()->GetLocalProvider());
    emit bus()->SnRelease();
    // The entries disappear during the emit, the objects later: getters are checked at once,
    // guarded pointers with a wait that runs the event loop.
    EXPECT_FALSE(bus()->HasProvider(ModelProvider::kNetworkProvider));
    EXPECT_EQ(bus()->GetLocalProvider(), nullptr);
    EXPECT_EQ(bus()->GetSettingInt("preferences", "preferences_beat_x", 4), 4) << "reads fall back after release";

    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(local.isNull(), 5000);
    EXPECT_EQ(ready.count, 1);
}

TEST_F(ModelProviderTest, WaitForProviderThreadsFinishesTheReleaseWithoutAnEventLoop) {
    QThread* init_thread = nullptr;
    QObject::connect(
        bus(), &ModelProvider::SnNetworkInitSuccess, bus(), [&init_thread] { init_thread = QThread::currentThread(); },
        Qt::DirectConnection);
    InitCount ready(bus());
    bus()->InitNetworkProvider();
    ASSERT_TRUE(ready.Wait());
    QPointer<QThread> thread(init_thread);

    // No event loop turns between here and the check, so a deletion left to a posted event would
    // still be pending.
    emit bus()->SnRelease();
    bus()->WaitForProviderThreads();
    EXPECT_TRUE(thread.isNull()) << "thread and provider are deleted before the call returns";
}

TEST_F(ModelProviderTest, QueuedRequestsCarryTheirArgumentsToAnotherThread) {
    QThread worker;
    QObject receiver;
    // Because the receiver lives on another thread, the automatic connections below become queued
    // and their arguments are copied into events.
    receiver.moveToThread(&worker);
    worker.start();

    QThread* seen_on = nullptr;
    QString url;
    zerlin::NetworkProvider::DOWNLOAD_TYPE type{};
    zerlin::ChatRequestInfo chat;
    QObject::connect(bus(), &ModelProvider::SnReqDownloadFileByNet, &receiver,
                     [&](QString u, QString, zerlin::NetworkProvider::DOWNLOAD_TYPE t, QString) {
                         seen_on = QThread::currentThread();
                         url = u;
                         type = t;
                     });
    QObject::connect(bus(), &ModelProvider::SnReqChatGetReplyByNet, &receiver,
                     [&](QString, zerlin::ChatRequestInfo request) { chat = request; });

    emit bus()->SnReqDownloadFileByNet(QStringLiteral("http://127.0.0.1/a.mp3"), QStringLiteral("/tmp/a.mp3"),
                                       zerlin::NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, QStringLiteral("id"));
    emit bus()->SnReqChatGetReplyByNet(QStringLiteral("c1"), zerlin::ChatRequestInfo(QStringLiteral("c1"), QStringLiteral("hi")));
    // Queued behind the two requests, so both have been delivered when the thread ends.
    QMetaObject::invokeMethod(&receiver, [&worker] { worker.quit(); }, Qt::QueuedConnection);
    // Once wait() has succeeded the worker has ended, so the locals its lambdas wrote can be read
    // without a lock.
    ASSERT_TRUE(worker.wait(30000));

    EXPECT_EQ(seen_on, &worker);
    EXPECT_EQ(url, QStringLiteral("http://127.0.0.1/a.mp3"));
    EXPECT_EQ(type, zerlin::NetworkProvider::DOWNLOAD_AI_TAG_AUDIO);
    EXPECT_EQ(chat.chatter_id(), QStringLiteral("c1"));
}

// Every answer crosses threads, so every argument type must be queueable.
TEST_F(ModelProviderTest, EveryArgumentTypeIsKnownToTheMetaTypeSystem) {
    // methodOffset() skips what is inherited, leaving the methods the bus class declares itself.
    const QMetaObject& meta = *bus()->metaObject();
    for (int m = meta.methodOffset(); m < meta.methodCount(); ++m) {
        const QMetaMethod method = meta.method(m);
        for (int p = 0; p < method.parameterCount(); ++p) {
            EXPECT_TRUE(method.parameterMetaType(p).isValid())
                << method.methodSignature().constData() << " argument " << p;
        }
    }
}
