// The render diagnosis: its report, the ping (a fake program), the automatic re-tests (an injected
// clock) and the server-change requests it puts on the bus.
#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "center/diagnosis_center.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"

namespace {

using zerlin::DiagnosisCenter;
using zerlin::ModelProvider;
using zerlin::WorkRenderingRequestEvent;

// A fake ping: a shell script in a temporary folder.
class FakePing {
public:
    explicit FakePing(const QByteArray& body) {
        path_ = dir_.filePath(QStringLiteral("ping"));
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + body);
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    QString path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Collects the reports the centre hands out (from the ping's pool thread).
class ReportSink {
public:
    DiagnosisCenter::ReportSink Function() {
        return [this](const QString& report, const QString& log_type) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.append(report);
            types_.append(log_type);
            changed_.notify_all();
        };
    }
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reports_.size() >= count; });
    }
    QStringList reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    QStringList types() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return types_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList reports_;
    QStringList types_;
};

// A settable clock shared with the centre.
struct TestClock {
    std::shared_ptr<std::atomic<qint64>> msecs = std::make_shared<std::atomic<qint64>>(
        QDateTime(QDate(2026, 12, 14), QTime(14, 14, 14)).toMSecsSinceEpoch());
    DiagnosisCenter::Clock Function() const {
        auto shared = msecs;
        return [shared] { return QDateTime::fromMSecsSinceEpoch(shared->load()); };
    }
    QDateTime Now() const { return QDateTime::fromMSecsSinceEpoch(msecs->load()); }
    void Advance(qint64 seconds) { msecs->fetch_add(seconds * 1000); }
};

// The server-change requests emitted on the bus (the calling thread here is the GUI thread).
class RequestRecorder {
public:
    RequestRecorder() {
        connection_ = QObject::connect(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering,
                                       [this](const WorkRenderingRequestEvent& request) { requests_.append(request); });
    }
    ~RequestRecorder() { QObject::disconnect(connection_); }
    const QList<WorkRenderingRequestEvent>& requests() const { return requests_; }

private:
    QMetaObject::Connection connection_;
    QList<WorkRenderingRequestEvent> requests_;
};

QString Header(const QDateTime& time) {
    return QStringLiteral("log file\ntime: ") + time.toString(Qt::TextDate) + QStringLiteral("\n");
}

int CountLines(const QString& report, const QString& prefix) {
    int count = 0;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        count += line.startsWith(prefix) ? 1 : 0;
    }
    return count;
}

TEST(DiagnosisCenter, ReportsGoOutWithTheHeaderOnlyOnceAndThePingOutputBetweenTheMarkers) {
    FakePing ping("echo \"probe $*\"\necho \"warning\" >&2\n");
    ReportSink sink;
    TestClock clock;
    RequestRecorder requests;
    const QString ping_part = QStringLiteral("------------ping start--------------\nprobe -c 4 -W 2 ") +
                              DiagnosisCenter::ProxyHost() +
                              QStringLiteral("\nwarning\n\n------------ping end--------------");
    {
        DiagnosisCenter center(nullptr, {clock.Function(), ping.path(), 0, sink.Function()});
        EXPECT_EQ(center.report(), Header(clock.Now()));

        center.StartDiagnosis();
        ASSERT_TRUE(sink.WaitFor(1));
        EXPECT_EQ(sink.reports().at(0), Header(clock.Now()) + ping_part);
        EXPECT_EQ(sink.types().at(0), QStringLiteral("render_diagnosis"));
        EXPECT_TRUE(center.report().isEmpty());

        // A second diagnosis starts empty, or with the codes recorded since.
        center.StartDiagnosis();
        ASSERT_TRUE(sink.WaitFor(2));
        EXPECT_EQ(sink.reports().at(1), ping_part);
        center.RecordGrpcError(13);
        center.StartDiagnosis();
        ASSERT_TRUE(sink.WaitFor(3));
        EXPECT_EQ(sink.reports().at(2), QStringLiteral("grpc error code: 13;\n") + ping_part);
    }
    // Each diagnosis first points the three calls at the proxy with the cache cleared.
    ASSERT_EQ(requests.requests().size(), 3);
    for (const WorkRenderingRequestEvent& request : requests.requests()) {
        EXPECT_EQ(request.type(), WorkRenderingRequestEvent::kChangeServer);
        const auto& params = request.params();
        EXPECT_EQ(params.size(), 4);
        for (const QString& key : {WorkRenderingRequestEvent::kBaseMetaUrl, WorkRenderingRequestEvent::kAdditionMetaUrl,
                                   WorkRenderingRequestEvent::kWaveUrl}) {
            EXPECT_EQ(params.value(key).toString(), DiagnosisCenter::ProxyHost() + QStringLiteral(":5020"));
        }
        EXPECT_EQ(params.value(WorkRenderingRequestEvent::kClearCache), QVariant(true));
    }
}

// The ping writes a line, tells the test it started, writes a second line once the test lets it
// go, then hangs for a minute. Both lines in the report: it was not cut short before its time-out;
// the report there well within the minute: it was killed, not waited for.
TEST(DiagnosisCenter, APingThatHangsIsKilledAndWhatItWroteIsReported) {
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const QString started = marks.filePath(QStringLiteral("started"));
    const QString go = marks.filePath(QStringLiteral("go"));
    FakePing ping("echo \"PING partial\"\ntouch '" + QFile::encodeName(started) + "'\nwhile [ ! -e '" +
                  QFile::encodeName(go) + "' ]; do sleep 0.01; done\necho \"PING more\"\nexec sleep 60\n");
    ReportSink sink;
    TestClock clock;
    DiagnosisCenter center(nullptr, {clock.Function(), ping.path(), 0, sink.Function()});
    center.StartDiagnosis();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 20000));
    EXPECT_TRUE(sink.reports().isEmpty()) << "reported while the ping was still in its time-out";
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_TRUE(sink.reports().at(0).endsWith(
        QStringLiteral("ping start--------------\nPING partial\nPING more\n\n------------ping end--------------")))
        << sink.reports().at(0).toStdString();
}

TEST(DiagnosisCenter, AMissingPingProgramStillSendsTheMarkers) {
    ReportSink sink;
    TestClock clock;
    DiagnosisCenter center(nullptr,
                           {clock.Function(), QStringLiteral("/nonexistent/zerlin-no-ping"), 0, sink.Function()});
    center.PingRenderingProxy();
    ASSERT_EQ(sink.reports().size(), 1);
    EXPECT_EQ(sink.reports().at(0),
              Header(clock.Now()) +
                  QStringLiteral("------------ping start--------------\n\n------------ping end--------------"));
}

// The time stamp is 14:14:14 on 14 Dec 2026: the digits of 1, 4, 14 and 20 all occur in it.
TEST(DiagnosisCenter, ACodeIsRecordedOnceAsAWholeLineWhateverDigitsTheReportHolds) {
    TestClock clock;
    DiagnosisCenter center(nullptr, {clock.Function(), QString(), 0, [](const QString&, const QString&) {}});
    ASSERT_TRUE(center.report().contains(QStringLiteral("14")));
    for (const int code : {14, 14, 4, 1, 14, 20, 4}) {
        center.RecordGrpcError(code);
    }
    EXPECT_EQ(center.report(), Header(clock.Now()) + QStringLiteral("grpc error code: 14;\ngrpc error code: 4;\n"
                                                                    "grpc error code: 1;\ngrpc error code: 20;\n"));
    EXPECT_EQ(center.line_count(), 4);
}

TEST(DiagnosisCenter, NoMoreThanElevenLinesInTheLifeOfTheProcess) {
    FakePing ping("true\n");
    ReportSink sink;
    TestClock clock;
    DiagnosisCenter center(nullptr, {clock.Function(), ping.path(), 0, sink.Function()});
    for (int code = 100; code < 115; ++code) {
        center.RecordGrpcError(code);
    }
    EXPECT_EQ(center.line_count(), 11);
    EXPECT_EQ(CountLines(center.report(), QStringLiteral("grpc error code: ")), 11);
    EXPECT_TRUE(center.report().contains(QStringLiteral("grpc error code: 110;\n")));
    EXPECT_FALSE(center.report().contains(QStringLiteral("grpc error code: 111;")));

    // The report empties with a diagnosis, the count does not.
    center.PingRenderingProxy();
    center.RecordGrpcError(200);
    center.AppendReportLine(QStringLiteral("extra"));
    EXPECT_TRUE(center.report().isEmpty());
    EXPECT_EQ(center.line_count(), 11);
}

TEST(DiagnosisCenter, ReTestsOnlyMoreThanAMinuteApartAndAtMostTwentyOneTimes) {
    TestClock clock;
    RequestRecorder requests;
    DiagnosisCenter center(nullptr, {clock.Function(), QString(), 0, [](const QString&, const QString&) {}});

    center.RecordGrpcError(14);  // at creation
    clock.Advance(60);
    center.RecordGrpcError(14);  // exactly 60 s later
    EXPECT_EQ(center.retest_count(), 0);
    EXPECT_TRUE(requests.requests().isEmpty());

    clock.Advance(1);
    center.RecordGrpcError(14);
    ASSERT_EQ(center.retest_count(), 1);
    ASSERT_EQ(requests.requests().size(), 1);
    const WorkRenderingRequestEvent& retest = requests.requests().at(0);
    EXPECT_EQ(retest.type(), WorkRenderingRequestEvent::kChangeServer);
    EXPECT_EQ(retest.params().value(WorkRenderingRequestEvent::kClearCache), QVariant(false));
    EXPECT_EQ(retest.params().value(WorkRenderingRequestEvent::kWaveUrl).toString(), DiagnosisCenter::ProxyAddress());

    // Counted from the last re-test, not from creation.
    clock.Advance(60);
    center.RecordGrpcError(2);
    EXPECT_EQ(center.retest_count(), 1);

    for (int i = 0; i < 30; ++i) {
        clock.Advance(61);
        center.RecordGrpcError(2);
    }
    EXPECT_EQ(center.retest_count(), 21);
    EXPECT_EQ(requests.requests().size(), 21);
    // The code was still recorded, once.
    EXPECT_EQ(CountLines(center.report(), QStringLiteral("grpc error code: 2;")), 1);
}

// The rendering provider's thread records codes while diagnoses ping on the pool (run under
// ThreadSanitizer).
TEST(DiagnosisCenter, CodesFromTheRenderingThreadWhileDiagnosesRun) {
    FakePing ping("echo pong\n");
    ReportSink sink;
    TestClock clock;
    DiagnosisCenter center(nullptr, {clock.Function(), ping.path(), 0, sink.Function()});
    std::thread rendering([&] {
        for (int i = 0; i < 200; ++i) {
            center.RecordGrpcError(i % 5);
        }
    });
    for (int i = 0; i < 3; ++i) {
        center.StartDiagnosis();
    }
    rendering.join();
    ASSERT_TRUE(sink.WaitFor(3));
    QString all = center.report();
    for (const QString& report : sink.reports()) {
        EXPECT_EQ(CountLines(report, QStringLiteral("------------ping end")), 1);
        all += report;
    }
    // Codes 0 to 4 each appear in some report, each at most once per report.
    for (int code = 0; code < 5; ++code) {
        EXPECT_TRUE(all.contains(QStringLiteral("grpc error code: %1;").arg(code))) << code;
    }
    // A code comes back after a diagnosis emptied the report, within the lifetime cap.
    EXPECT_GE(center.line_count(), 5);
    EXPECT_LE(center.line_count(), 11);
}

}  // namespace
