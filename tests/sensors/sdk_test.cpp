// The analytics kit on its own: staging as JSON lines with a limit, upload over HTTPS to a
// loopback sink checked against the test CA, and concurrent callers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <thread>
#include <vector>

#include "https_sink.h"
#include "support/sensors_analytics/properties_node.h"
#include "support/sensors_analytics/sdk.h"
#include "util/worker_pool.h"

namespace {

using sensors_analytics::PropertiesNode;
using sensors_analytics::Sdk;
using zerlin::testing::HttpsSink;

// A staging file in a temporary folder with an Sdk on it. dir is declared first and so destroyed
// last: the folder outlives the Sdk that writes into it.
struct Kit {
    QTemporaryDir dir;
    Sdk sdk;
    // Nothing here creates the sensors folder, so Init has to succeed on a path whose parent does
    // not exist yet.
    QString StagingPath() const { return dir.filePath(QStringLiteral("sensors/staging_file")); }
    // The first call in a process may run the time-out measurement, which needs this thread's
    // event loop. A failing ASSERT_TRUE leaves Start alone, not the calling test.
    void Start(const QString& url, int limit = 99) {
        sdk.SetCaBundle(HttpsSink::TestCaPath());
        sdk.SetFlushTimeout(zerlin::testing::AnsweringSinkTimeout());
        ASSERT_TRUE(sdk.Init(StagingPath().toStdString(), url.toStdString(), "{distinct}", false, limit));
    }
    QList<QByteArray> FileLines() const {
        QFile file(StagingPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QList<QByteArray> lines = file.readAll().split('\n');
        // Each record ends in a newline, so "a\nb\n" splits into three parts, the last one empty.
        lines.removeAll(QByteArray());
        return lines;
    }
};

// Stages one record without properties of its own and one that overrides a super property, then
// checks the single request field by field and that memory and file are both emptied.
TEST(AnalyticsKit, AFlushSendsEveryStagedRecordInOneRequestAndDropsThemOnlyOnSuccess) {
    HttpsSink sink;
    Kit kit;
    kit.Start(sink.Url());
    PropertiesNode super;
    super.SetString("version_name", "1.2.4");
    super.SetNumber("version_code", int32_t{42});
    kit.sdk.RegisterSuperProperties(super);
    kit.sdk.TrackInstallation("AppInstall", PropertiesNode());
    PropertiesNode properties;
    properties.SetBool("flag", true);
    properties.SetNumber("small", int32_t{-7});
    // 2^40 does not fit in 32 bits, so a narrowed number would show.
    properties.SetNumber("big", int64_t{1} << 40);
    properties.SetNumber("ratio", 1.25);
    properties.SetString("text", QStringLiteral("音高").toStdString());
    properties.SetString("version_name", "own");  // a record's own value wins
    kit.sdk.Track("change_params", properties);
    EXPECT_EQ(kit.FileLines().size(), 2);

    ASSERT_TRUE(kit.sdk.Flush());
    ASSERT_EQ(sink.RequestCount(), 1);
    const QJsonArray records = sink.Requests().first();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject install = records[0].toObject();
    EXPECT_EQ(install.value("type").toString(), "track_installation");
    EXPECT_EQ(install.value("event").toString(), "AppInstall");
    EXPECT_EQ(install.value("distinct_id").toString(), "{distinct}");
    // The record was tracked with no properties, so 42 has to come from the super properties.
    EXPECT_EQ(install.value("properties").toObject().value("version_code").toInteger(), 42);
    const QJsonObject own = records[1].toObject().value("properties").toObject();
    EXPECT_EQ(own.value("flag"), QJsonValue(true));
    EXPECT_EQ(own.value("small").toInteger(), -7);
    EXPECT_EQ(own.value("big").toInteger(), qint64{1} << 40);
    EXPECT_EQ(own.value("ratio").toDouble(), 1.25);
    EXPECT_EQ(own.value("text").toString(), QStringLiteral("音高"));
    EXPECT_EQ(own.value("version_name").toString(), "own");
    EXPECT_TRUE(kit.sdk.StagedRecords().isEmpty());
    EXPECT_TRUE(kit.FileLines().isEmpty());

    // Nothing staged: nothing to send.
    EXPECT_TRUE(kit.sdk.Flush());
    EXPECT_EQ(sink.RequestCount(), 1);
}

// The bundle is read by the upload, not when it is set (start-up sets it on the GUI thread), and
// read again when another one is set, also while uploads run on other threads.
TEST(AnalyticsKit, TheCaBundleIsReadByTheUploadAndAgainWhenItChanges) {
    HttpsSink sink;
    Kit kit;
    kit.Start(sink.Url());
    const QString later = kit.dir.filePath(QStringLiteral("later.pem"));
    kit.sdk.SetCaBundle(later);
    ASSERT_TRUE(QFile::copy(HttpsSink::TestCaPath(), later));  // only there after it was set
    kit.sdk.Track("first");
    EXPECT_TRUE(kit.sdk.Flush());

    kit.sdk.SetCaBundle(kit.dir.filePath(QStringLiteral("missing.pem")));
    // This record stays staged after the failed flush and travels with a later one, which is why
    // the end counts just the name "concurrent".
    kit.sdk.Track("untrusted");
    EXPECT_FALSE(kit.sdk.Flush()) << "no authority trusted: the sink's certificate fails";

    // Trusted again before any upload starts: the setter below may not have run by then.
    kit.sdk.SetCaBundle(HttpsSink::TestCaPath());
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop.load(); ++i) {
            kit.sdk.SetCaBundle(i % 2 == 0 ? later : HttpsSink::TestCaPath());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QList<QFuture<bool>> flushes;
    // A flush may carry records of other rounds or find nothing left, so the final check counts
    // events and not requests.
    for (int i = 0; i < 3; ++i) {
        kit.sdk.Track("concurrent");
        flushes.append(QtConcurrent::run(zerlin::WorkerPool(), [&] { return kit.sdk.Flush(); }));
    }
    // The sink answers on this thread, so waiting has to run its events; asking a future for its
    // result at once would block them.
    const bool finished = QTest::qWaitFor([&] {
        return std::all_of(flushes.cbegin(), flushes.cend(), [](const QFuture<bool>& f) { return f.isFinished(); });
    }, 20000);
    // The setter is stopped and joined before the assertion can leave the test: destroying a
    // joinable std::thread ends the process.
    stop = true;
    setter.join();
    ASSERT_TRUE(finished);
    for (const QFuture<bool>& flush : flushes) {
        EXPECT_TRUE(flush.result()) << "both bundles hold the sink's authority";
    }
    EXPECT_TRUE(kit.sdk.StagedRecords().isEmpty());
    EXPECT_EQ(sink.EventNames().count(QStringLiteral("concurrent")), 3);
}

// Each case makes the upload fail for a different reason; afterwards the record must still be both
// in memory and in the file.
TEST(AnalyticsKit, AFailedUploadKeepsTheRecords) {
    struct Case {
        const char* name;
        HttpsSink::Answer answer;
        HttpsSink::Identity identity;
        bool use_sink;       // else the address below
        const char* address;
        // A 500 comes after the request was read, so 1; a rejected certificate ends the connection
        // before any request is sent, so 0.
        int requests_seen;   // by the sink
    };
    const Case cases[] = {
        {"sink answers 500", HttpsSink::Answer::kServerError, HttpsSink::Identity::kTestCa, true, "", 1},
        {"certificate outside the CA", HttpsSink::Answer::kOk, HttpsSink::Identity::kStranger, true, "", 0},
        {"empty address", HttpsSink::Answer::kOk, HttpsSink::Identity::kTestCa, false, "", 0},
        {"plain http", HttpsSink::Answer::kOk, HttpsSink::Identity::kTestCa, false, "http://127.0.0.1:9/sa", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsSink sink(c.answer, c.identity);
        Kit kit;
        kit.Start(c.use_sink ? sink.Url() : QString::fromLatin1(c.address));
        kit.sdk.Track("click_chat");
        EXPECT_FALSE(kit.sdk.Flush());
        EXPECT_EQ(sink.RequestCount(), c.requests_seen);
        EXPECT_EQ(kit.sdk.StagedRecords().size(), 1);
        EXPECT_EQ(kit.FileLines().size(), 1);
    }
}

TEST(AnalyticsKit, ASinkThatNeverAnswersCostsOnlyTheTimeOut) {
    // Long enough for the request to reach the sink on this machine, so it is the sink's silence
    // that the time-out ends.
    const std::chrono::milliseconds timeout = zerlin::testing::FittedFlushTimeout();
    HttpsSink sink(HttpsSink::Answer::kNever);
    Kit kit;
    kit.Start(sink.Url());
    // Has to follow Start, which sets its own time-out of at least 3 s.
    kit.sdk.SetFlushTimeout(timeout);
    kit.sdk.Track("exit_studio");
    // The sink never answers: only the time-out can end the upload.
    EXPECT_FALSE(kit.sdk.Flush());
    // The sink has the request, yet without an answer the record stays staged for a later flush.
    EXPECT_EQ(sink.RequestCount(), 1);
    EXPECT_EQ(kit.sdk.StagedRecords().size(), 1);
}

// Two Sdks use the same file one after the other; numbered records show which ones the limit of 99
// pushed out.
TEST(AnalyticsKit, StagingKeepsTheNewestRecordsAcrossRuns) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("staging_file")).toStdString();
    {
        Sdk early;
        // Tracked before Init: kept and written out once the file is known.
        early.Track("before_init");
        ASSERT_TRUE(early.Init(path, "", "{a}", false, 99));
        for (int i = 0; i < 250; ++i) {
            PropertiesNode properties;
            properties.SetNumber("i", int32_t{i});
            early.Track("e", properties);
        }
        const QList<QJsonObject> staged = early.StagedRecords();
        ASSERT_EQ(staged.size(), 99);
        // Of 251 records the last 99 stay: numbers 151 to 249, as 249 - 99 + 1 = 151. The one
        // tracked before Init was the oldest and went first.
        EXPECT_EQ(staged.first().value("properties").toObject().value("i").toInt(), 151);
        EXPECT_EQ(staged.last().value("properties").toObject().value("i").toInt(), 249);
        early.Shutdown();
        early.Track("after_shutdown");
        EXPECT_EQ(early.StagedRecords().size(), 99);
    }
    Sdk next_run;
    ASSERT_TRUE(next_run.Init(path, "", "{a}", false, 99));
    next_run.Track("next");
    const QList<QJsonObject> staged = next_run.StagedRecords();
    ASSERT_EQ(staged.size(), 99);
    // The 99 records from the file and "next" make 100, so the oldest, 151, goes. Had
    // "after_shutdown" been staged as well, the first number here would be 153.
    EXPECT_EQ(staged.first().value("properties").toObject().value("i").toInt(), 152);
    EXPECT_EQ(staged.last().value("event").toString(), "next");
    EXPECT_FALSE(next_run.Flush()) << "no address";
}

// Looks at the file's bytes and time stamp after successive starts: an Init with nothing to add
// must not write, one with earlier records appends, one that finds stray bytes rewrites.
TEST(AnalyticsKit, AStartLeavesAFileThatHoldsItsRecordsAsItIsAndAppendsWhatCameBeforeInit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("staging_file"));
    {
        Sdk first;
        ASSERT_TRUE(first.Init(path.toStdString(), "", "{a}", false, 99));
        first.Track("one");
        first.Track("two");
    }
    const auto read_all = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = read_all();
    ASSERT_EQ(written.count('\n'), 2);
    // A rewrite with the same bytes would pass a content check, so the time stamp is moved back an
    // hour: writing would bring it to the present.
    const QDateTime an_hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(an_hour_ago, QFileDevice::FileModificationTime));
    }

    {
        Sdk second;
        ASSERT_TRUE(second.Init(path.toStdString(), "", "{a}", false, 99));
        EXPECT_EQ(second.StagedRecords().size(), 2);
    }
    EXPECT_EQ(read_all(), written);
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), an_hour_ago.toSecsSinceEpoch())
        << "the file was rewritten although it already held its records";

    {
        Sdk third;
        third.Track("before_init");
        ASSERT_TRUE(third.Init(path.toStdString(), "", "{a}", false, 99));
        third.Track("after_init");
    }
    const QByteArray appended = read_all();
    // Appending leaves the first two lines untouched; the record tracked before Init then comes
    // ahead of the later one.
    ASSERT_TRUE(appended.startsWith(written));
    const QList<QByteArray> added = appended.mid(written.size()).split('\n');
    ASSERT_EQ(added.size(), 3);
    EXPECT_TRUE(added[0].contains("\"before_init\""));
    EXPECT_TRUE(added[1].contains("\"after_init\""));
    EXPECT_TRUE(added[2].isEmpty());

    // What the file holds beyond its records (a broken line, a line end of another system) is
    // rewritten away.
    for (const QByteArray& stray : {QByteArray("not json\n"), QByteArray("\r\n")}) {
        {
            // The inner scope closes the file, and so flushes it, before Init reads it. Truncating
            // also drops the two appended lines.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(stray + written);
        }
        Sdk next;
        ASSERT_TRUE(next.Init(path.toStdString(), "", "{a}", false, 99));
        // Equality also requires that a record read and written again gives the same bytes.
        EXPECT_EQ(read_all(), written) << stray.toStdString();
    }
}

TEST(AnalyticsKit, LoginAndProfileRecordsCarryTheLoginId) {
    Kit kit;
    kit.Start(QString());
    kit.sdk.Login("user-7");
    PropertiesNode profile;
    profile.SetString("$first_visit_time", "2026-01-02 03:04:05.006");
    kit.sdk.ProfileSetOnce(profile);
    const QList<QJsonObject> staged = kit.sdk.StagedRecords();
    // Login stages a record of its own, hence two.
    ASSERT_EQ(staged.size(), 2);
    EXPECT_EQ(staged[0].value("type").toString(), "login");
    EXPECT_EQ(staged[0].value("login_id").toString(), "user-7");
    EXPECT_EQ(staged[1].value("type").toString(), "profile_set_once");
    EXPECT_EQ(staged[1].value("properties").toObject().value("$first_visit_time").toString(),
              "2026-01-02 03:04:05.006");
}

// Trackers on several threads while pool threads flush: every record reaches the sink exactly once
// or stays staged (run under ThreadSanitizer).
TEST(AnalyticsKit, ConcurrentTrackingAndFlushingLoseAndRepeatNothing) {
    HttpsSink sink;
    Kit kit;
    // The limit is far above the 600 records tracked, so none is dropped for room.
    kit.Start(sink.Url(), 100000);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 150;
    std::atomic<int> finished{0};
    std::vector<std::thread> trackers;
    for (int t = 0; t < kThreads; ++t) {
        trackers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                PropertiesNode properties;
                // Ids run from 0 to 599 without overlap: thread 2 with i = 5 gives 2 * 150 + 5 =
                // 305.
                properties.SetNumber("id", int32_t{t * kPerThread + i});
                kit.sdk.Track("e", properties);
            }
            ++finished;
        });
    }
    QList<QFuture<bool>> flushes;
    // Starts six flushes about 5 ms apart, so they can overlap the trackers, and goes on until all
    // six are started and the trackers are through. The wait inside runs the events with which the
    // sink answers.
    while (finished.load() < kThreads || flushes.size() < 6) {
        if (flushes.size() < 6) {
            flushes.append(QtConcurrent::run(zerlin::WorkerPool(), [&] { return kit.sdk.Flush(); }));
        }
        QTest::qWait(5);
    }
    for (std::thread& t : trackers) {
        t.join();
    }
    // Counting has to wait for the last flush: until then a record could be in the sink's list and
    // in staging at once. The flush results are not checked, as a failed flush leaves its records
    // to be counted below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(flushes.cbegin(), flushes.cend(), [](const QFuture<bool>& f) { return f.isFinished(); });
    }, 20000));
    // Both numbers are needed: one record lost and another sent twice still gives a total of 600,
    // but just 599 distinct ids.
    QSet<int> seen;
    int total = 0;
    auto count = [&](const QJsonObject& record) {
        seen.insert(record.value("properties").toObject().value("id").toInt());
        ++total;
    };
    for (const QJsonArray& request : sink.Requests()) {
        for (const QJsonValue& record : request) {
            count(record.toObject());
        }
    }
    for (const QJsonObject& record : kit.sdk.StagedRecords()) {
        count(record);
    }
    EXPECT_EQ(total, kThreads * kPerThread);
    EXPECT_EQ(seen.size(), kThreads * kPerThread);
}

}  // namespace
