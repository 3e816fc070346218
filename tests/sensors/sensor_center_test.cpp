// The usage-analytics recorder end to end: settings, the kit's staging file and uploads to a
// loopback HTTPS sink.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>
#include <vector>

#include "center/sensor_center.h"
#include "document/document.h"
#include "https_sink.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/app_paths.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace {

using zerlin::ModelProvider;
using zerlin::SensorCenter;
using zerlin::testing::HttpsSink;

// The fixture gives each test its own data root and loopback sink, since gtest builds a new object
// per test. The recorder reads its target from static configuration, so SetUp points it at this
// test's sink before any recorder is built.
class SensorCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus->InitLocalProvider();
        Point(sink, zerlin::testing::AnsweringSinkTimeout());
    }
    void TearDown() override {
        // The sink configuration is static and outlives the fixture, so the default goes back
        // here; otherwise a later recorder could inherit the address of a sink that is gone.
        SensorCenter::SetSinkConfigForTest(SensorCenter::DefaultSinkConfig());
        emit bus->SnRelease();
        // Waiting here, after the release signal, ends the provider threads while the members
        // still exist; root and sink are destroyed only after TearDown.
        bus->WaitForProviderThreads();
    }
    static void Point(const HttpsSink& target, std::chrono::milliseconds timeout) {
        SensorCenter::SetSinkConfigForTest({target.Url(), HttpsSink::TestCaPath(), timeout});
    }
    static QJsonObject Properties(const QJsonValue& record) {
        return record.toObject().value(QStringLiteral("properties")).toObject();
    }
    QString StagingPath() const {
        return QDir(zerlin::AppPaths::SensorsDir()).filePath(QStringLiteral("staging_file"));
    }

    // Declared first and so destroyed last: the data root outlasts the sink.
    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    HttpsSink sink;
};

/// Waits, serving the sink, until every task the recorder started has ended.
void Drain(SensorCenter& sensors) {
    std::atomic<bool> done{false};
    // WaitForTasks blocks, so it runs on a helper thread while the calling thread keeps processing
    // events, which the sink needs to answer uploads.
    std::thread waiter([&] {
        sensors.WaitForTasks();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    // Joined even after a failed wait: the lambda refers to the local flag, and destroying a
    // joinable std::thread would terminate the program.
    waiter.join();
}

TEST_F(SensorCenterTest, AFirstStartInstallsAndASecondOnlyLaunchesUnderTheSameId) {
    {
        SensorCenter first;
        first.Init();
        int success = 1;
        first.TrackLaunchStudio(success, QString(), false);
        Drain(first);
    }
    const QString code = bus->GetSettingString("app_setting", "app_setting_unique_code", QString());
    // The braced text form of a UUID: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(code.size(), 38);
    EXPECT_FALSE(QUuid::fromString(code).isNull());
    EXPECT_TRUE(QFile::exists(StagingPath()));
    // The CA bundle is copied beside the executable: the folder the test names for it.
    EXPECT_TRUE(QFile::exists(QDir(zerlin::AppPaths::AppDir()).filePath(QStringLiteral("cacert.pem"))));
    // Both records must travel in one request. The checks are ASSERTs because the lines after them
    // index into the result.
    ASSERT_EQ(sink.RequestCount(), 1);
    const QJsonArray first_run = sink.Requests()[0];
    ASSERT_EQ(first_run.size(), 2);
    EXPECT_EQ(first_run[0].toObject().value("event").toString(), "AppInstall");
    EXPECT_EQ(first_run[1].toObject().value("event").toString(), "launch_studio");
    for (const QJsonValue& record : first_run) {
        EXPECT_EQ(record.toObject().value("distinct_id").toString(), code);
        EXPECT_EQ(Properties(record).value("version_name").toString(), "1.2.4");
        EXPECT_EQ(Properties(record).value("version_code").toInteger(), 42);
        EXPECT_EQ(Properties(record).value("platform").toString(), "linux");
    }
    EXPECT_EQ(Properties(first_run[1]).value("is_first_time"), QJsonValue(true));
    EXPECT_EQ(Properties(first_run[1]).value("is_successful"), QJsonValue(true));

    bus->SetSetting("app_setting", "app_setting_is_first_start", false);  // as the home manager does
    // A new recorder over the same settings. The first one ended with its scope, so an equal id
    // must have been stored outside the object.
    SensorCenter second;
    second.Init();
    EXPECT_EQ(second.GetUniqueCode(), code);
    int success = 1;
    second.TrackLaunchStudio(success, QString(), false);
    Drain(second);
    ASSERT_EQ(sink.RequestCount(), 2);
    // The sink keeps earlier requests, so index 1 is the second run's upload; its single record
    // shows that AppInstall was not repeated.
    const QJsonArray second_run = sink.Requests()[1];
    ASSERT_EQ(second_run.size(), 1);
    EXPECT_EQ(second_run[0].toObject().value("event").toString(), "launch_studio");
    EXPECT_EQ(second_run[0].toObject().value("distinct_id").toString(), code);
    EXPECT_EQ(Properties(second_run[0]).value("is_first_time"), QJsonValue(false));
}

TEST_F(SensorCenterTest, AFailedStartUploadsBeforeTheCallReturns) {
    SensorCenter sensors;
    sensors.Init();
    int success = 0;
    sensors.TrackLaunchStudio(success, QStringLiteral("Init audio sdk failed."), true);
    // Read without Drain: with true as the last argument the upload must be over when the call
    // returns, unlike the launches above that pass false.
    ASSERT_EQ(sink.RequestCount(), 1);
    const QJsonArray records = sink.Requests()[0];
    ASSERT_EQ(records.size(), 2) << "still a first start: AppInstall again";
    EXPECT_EQ(Properties(records[1]).value("is_successful"), QJsonValue(false));
    EXPECT_EQ(Properties(records[1]).value("which_failed_reason").toString(), "Init audio sdk failed.");
}

TEST_F(SensorCenterTest, BatchedEventsGoTenAtATimeAndDrawnNotesOneInTen) {
    SensorCenter sensors;
    sensors.Init();
    // Nine events stay one short of a batch: nothing is sent and the count stands at 9.
    for (int i = 0; i < 9; ++i) {
        sensors.TrackChangeParams(QStringLiteral("音高"));
    }
    Drain(sensors);
    EXPECT_EQ(sink.RequestCount(), 0);
    EXPECT_EQ(sensors.pending_count(), 9);
    // The tenth event completes the batch. Its parameter name differs from the other nine, so the
    // count goes by calls and not by value.
    sensors.TrackChangeParams(QStringLiteral("参数"));
    Drain(sensors);
    ASSERT_EQ(sink.RequestCount(), 1);
    EXPECT_EQ(sink.Requests()[0].size(), 10);
    EXPECT_EQ(sensors.pending_count(), 0);

    // An immediate flush in between takes the batched records along but leaves the count.
    for (int i = 0; i < 3; ++i) {
        sensors.TrackImportAudio(true, QString(), false);
    }
    sensors.TrackClickChat();
    Drain(sensors);
    ASSERT_EQ(sink.RequestCount(), 2);
    // Three staged imports plus the chat click make 4 records. The click is not counted itself, so
    // the pending count stays at 3.
    EXPECT_EQ(sink.Requests()[1].size(), 4);
    EXPECT_EQ(sensors.pending_count(), 3);

    // Drawn notes have a counter of their own: nine calls send nothing, and the tenth uploads one
    // record standing for all ten.
    for (int i = 0; i < 9; ++i) {
        sensors.TrackDrawNote();
    }
    Drain(sensors);
    EXPECT_EQ(sink.RequestCount(), 2);
    sensors.TrackDrawNote();
    Drain(sensors);
    ASSERT_EQ(sink.RequestCount(), 3);
    // The first two requests held 10 and 4 names, so mid(14) leaves just what the third one
    // brought.
    EXPECT_EQ(sink.EventNames().mid(14), QStringList{QStringLiteral("draw_note")});
}

TEST_F(SensorCenterTest, RenderingAndExportDescribeTheWorksSingers) {
    auto singer = std::make_shared<zerlin::AISinger>();
    singer->set_id(QStringLiteral("sensor-singer-a"));
    singer->set_name(QStringLiteral("晓安"));
    zerlin::SingerList::GetInstance()->Append(singer);
    auto work = std::make_shared<zerlin::Work>();
    work->AddTrack(std::make_shared<zerlin::SingTrack>(QStringLiteral("#fff"), QStringLiteral("sensor-singer-a")));
    work->AddTrack(std::make_shared<zerlin::SingTrack>(QStringLiteral("#fff"), QStringLiteral("sensor-singer-a")));
    // The third track's singer id is missing from the singer list, which tells the fields that
    // skip unknown singers from those that fall back to the id.
    work->AddTrack(std::make_shared<zerlin::SingTrack>(QStringLiteral("#fff"), QStringLiteral("not-listed")));
    zerlin::Document document;
    (void)document.SetWork(work);

    SensorCenter sensors;
    sensors.SetDocument(&document);
    sensors.TrackFinishRendering(1, QString(), 1234);
    sensors.TrackExportFile(true, QString(), true, {QStringLiteral("音高"), QStringLiteral("力度")}, 3, 1,
                            QStringLiteral("2.50"), QStringLiteral("song"), QStringLiteral("wav"));
    (void)document.SetWork(std::make_shared<zerlin::Work>());
    // With a work without tracks in place, this call covers the empty case: no singers and a
    // duration text that is not a number.
    sensors.TrackExportFile(false, QStringLiteral("x"), false, {}, 0, 0, QStringLiteral("n/a"), QString(), QString());

    const QList<zerlin::SensorEvent> events = sensors.TakeStagedEvents();
    ASSERT_EQ(events.size(), 3);
    const QVariantMap rendering = events[0].properties;
    // 1234 ms becomes 1.234 s and is rounded to two decimals, 1.23.
    EXPECT_EQ(rendering.value("how_long_rendering").toDouble(), 1.23);
    EXPECT_EQ(rendering.value("which_font").toString(), QStringLiteral("晓安")) << "unlisted singers left out";
    const QVariantMap exported = events[1].properties;
    // Distinct singers, not tracks: three tracks name two ids.
    EXPECT_EQ(exported.value("how_many_font_use").toLongLong(), 2);
    EXPECT_EQ(exported.value("how_many_track").toInt(), 3);
    // A listed singer appears by name and an unlisted one by its raw id, joined with a hyphen.
    EXPECT_EQ(exported.value("font_id").toString(), QStringLiteral("晓安-not-listed"));
    EXPECT_EQ(exported.value("which_para").toString(), QStringLiteral("音高-力度"));
    // The duration is passed as the text "2.50" and stored as a number; below, "n/a" gives 0.0.
    EXPECT_EQ(exported.value("how_long_exporting").toDouble(), 2.5);
    const QVariantMap empty = events[2].properties;
    EXPECT_EQ(empty.value("how_many_font_use").toLongLong(), 0);
    EXPECT_EQ(empty.value("font_id").toString(), QString());
    EXPECT_EQ(empty.value("how_long_exporting").toDouble(), 0.0);
}

TEST_F(SensorCenterTest, ExitEndsEvenWhenTheSinkNeverAnswers) {
    // Long enough for the request to reach the sink on this machine, so it is the sink's silence
    // that the time-out ends.
    const std::chrono::milliseconds timeout = zerlin::testing::FittedFlushTimeout();
    HttpsSink silent(HttpsSink::Answer::kNever);
    // Must come before the recorder is used, because SetUp has already pointed the configuration
    // at the fixture's answering sink.
    Point(silent, timeout);
    SensorCenter sensors;
    sensors.Init();
    // Attached before Exit so that the signal cannot be missed.
    QSignalSpy exited(&sensors, &SensorCenter::ExitSensorSuccess);
    sensors.Exit();
    EXPECT_EQ(exited.count(), 0) << "from the pool task, not inside the call";
    // The time-out itself, plus setting the upload up and closing it on a pool thread (the network
    // thread of an aborted upload takes well over a second to end under ThreadSanitizer).
    ASSERT_TRUE(exited.wait(static_cast<int>((timeout + std::chrono::seconds(5)).count())));
    // The silent sink still records what it received, so this shows that the request arrived and
    // only the answer was lacking.
    EXPECT_EQ(silent.EventNames(), QStringList{QStringLiteral("exit_studio")});
    QFile staged(StagingPath());
    ASSERT_TRUE(staged.open(QIODevice::ReadOnly));
    EXPECT_TRUE(staged.readAll().contains("\"exit_studio\"")) << "kept for the next run";
}

TEST_F(SensorCenterTest, SwitchedOffNothingIsStagedAndExitAnswersAtOnce) {
    // Written before the recorder is built, since enabled() is checked right after construction.
    bus->SetSetting("crash_with_log", "cl_need_sensor_flush", false);
    SensorCenter sensors;
    EXPECT_FALSE(sensors.enabled());
    sensors.Init();
    int success = 1;
    sensors.TrackLaunchStudio(success, QString(), false);
    // Ten calls would fill a batch and upload it if the recorder were on.
    for (int i = 0; i < 10; ++i) {
        sensors.TrackChangeParams(QStringLiteral("音高"));
    }
    sensors.TrackClickChat();
    QSignalSpy exited(&sensors, &SensorCenter::ExitSensorSuccess);
    sensors.Exit();
    // No event loop has run since Exit, so the signal was emitted inside the call, unlike the
    // enabled case, where it comes later.
    EXPECT_EQ(exited.count(), 1);
    Drain(sensors);
    EXPECT_FALSE(QFile::exists(StagingPath()));
    EXPECT_TRUE(sensors.GetUniqueCode().isEmpty());
    EXPECT_TRUE(sensors.TakeStagedEvents().isEmpty());
    EXPECT_EQ(sink.RequestCount(), 0);
}

// Counting from several threads: each tenth batched event or drawn note is seen by exactly one
// caller, so nothing is counted twice or lost (run under ThreadSanitizer).
TEST_F(SensorCenterTest, BatchCountsHoldUnderConcurrentCallers) {
    SensorCenter sensors;
    sensors.Init();
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                sensors.TrackFinishRendering(1, QString(), 10);
                sensors.TrackDrawNote();
            }
        });
    }
    for (std::thread& t : callers) {
        // All callers end before Drain, so no new upload can start while it waits.
        t.join();
    }
    Drain(sensors);
    // 80 renderings make eight full batches and leave 0. The 8 draw_note records are not counted
    // here, or the total of 88 would leave 8.
    EXPECT_EQ(sensors.pending_count(), 0);
    EXPECT_EQ(sensors.draw_note_count(), 0);
    QStringList names = sink.EventNames();
    // Uploaded and still staged names are added together, so the totals do not depend on which
    // upload took which record.
    for (const zerlin::SensorEvent& event : sensors.TakeStagedEvents()) {
        names << event.name;
    }
    EXPECT_EQ(names.count(QStringLiteral("finish_rendering")), 80);
    EXPECT_EQ(names.count(QStringLiteral("draw_note")), 8);
}

}  // namespace
