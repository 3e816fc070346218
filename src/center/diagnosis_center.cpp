/*
 * Collects evidence about failing synthesis calls and tries to bring the channels back.
 * StartDiagnosis sends a server-change request and then pings the proxy on a pool thread; the
 * ping's end hands the collected report to the sink and starts an empty one. RecordGrpcError feeds
 * codes into the same report and sends the same request at limited intervals. The mutex is held
 * only while the shared state is touched, never during a ping, a signal or the sink call.
 */
#include "center/diagnosis_center.h"

#include <QProcess>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "center/sensor_center.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/synthesis_endpoint.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "util/worker_pool.h"

namespace zerlin {

namespace {

QString GrpcLine(int code) { return QStringLiteral("grpc error code: %1;").arg(code); }

}  // namespace

DiagnosisCenter::DiagnosisCenter(QObject* parent) : DiagnosisCenter(parent, Options{}) {}

// An empty function, an empty program name or a time-out of 0 or less selects the default.
DiagnosisCenter::DiagnosisCenter(QObject* parent, Options options)
    : QObject(parent),
      clock_(options.clock ? std::move(options.clock) : Clock([] { return QDateTime::currentDateTime(); })),
      ping_program_(options.ping_program.isEmpty() ? QStringLiteral("ping") : options.ping_program),
      ping_timeout_ms_(options.ping_timeout_ms > 0 ? options.ping_timeout_ms : kPingTimeoutMs),
      sink_(options.sink ? std::move(options.sink) : ReportSink([](const QString& report, const QString& log_type) {
          SensorCenter::GetInstance()->TrackLogInfo(report, log_type);
      })) {
    // Creation counts as the last re-test, so failures in the first 60 s are recorded but send no
    // request.
    last_time_ = clock_();
    // Written directly, so the header doesn't count towards kMaxReportLines.
    report_ = QStringLiteral("log file\ntime: ") + last_time_.toString(Qt::TextDate) + QStringLiteral("\n");
}

DiagnosisCenter::~DiagnosisCenter() {
    std::vector<QFuture<void>> pings;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The futures are taken out under the lock but waited for without it: a running ping needs
        // the mutex to finish its report, and waiting with it held would deadlock.
        pings.swap(pings_);
    }
    for (QFuture<void>& ping : pings) {
        ping.waitForFinished();
    }
}

void DiagnosisCenter::StartDiagnosis() {
    RequestTestRendering(true);
    // The task uses this object, so its future is kept for the destructor to wait on.
    QFuture<void> ping = QtConcurrent::run(zerlin::WorkerPool(), [this] { PingRenderingProxy(); });
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops finished pings so that the list doesn't grow with each diagnosis.
    std::erase_if(pings_, [](const QFuture<void>& done) { return done.isFinished(); });
    pings_.push_back(std::move(ping));
}

void DiagnosisCenter::RecordGrpcError(int code) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole line is looked for: the digits alone also occur in the time stamp and in
        // other codes, and such a code would never be recorded.
        const QString line = GrpcLine(code);
        if (!report_.split(QLatin1Char('\n')).contains(line)) {
            AppendReportLineLocked(line);
        }
        if (retest_count_ >= kMaxRetests) {
            return;
        }
        const QDateTime now = clock_();
        // A difference of exactly 60 s is still too early, 61 s passes. A clock set back gives a
        // negative difference and also returns.
        if (last_time_.secsTo(now) <= kRetestPeriodSeconds) {
            return;
        }
        // Count and time change under the same lock as the checks, so two failures arriving
        // together cause one request.
        ++retest_count_;
        last_time_ = now;
    }
    // Sent after the lock is released, because a directly connected receiver may call back into
    // this object and the mutex isn't recursive.
    RequestTestRendering(false);
}

void DiagnosisCenter::RequestTestRendering(bool clear_cache) {
    const QString address = ProxyAddress();
    WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kChangeServer);
    request.SetParam(WorkRenderingRequestEvent::kBaseMetaUrl, address);
    request.SetParam(WorkRenderingRequestEvent::kAdditionMetaUrl, address);
    request.SetParam(WorkRenderingRequestEvent::kWaveUrl, address);
    request.SetParam(WorkRenderingRequestEvent::kClearCache, clear_cache);
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(request);
}

void DiagnosisCenter::PingRenderingProxy() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        report_ += kPingStart + QStringLiteral("\n");
    }
    // Linux's ping runs until stopped: four probes of at most 2 s each. The host comes from a
    // checked endpoint and is passed as an argument, never through a shell.
    QProcess process;
    // Puts ping's error messages, such as an unknown host, into the report as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ping_program_, {QStringLiteral("-c"), QStringLiteral("4"), QStringLiteral("-W"), QStringLiteral("2"),
                                  ProxyHost()},
                  QIODevice::ReadWrite);
    // waitForFinished also returns false when the program could not be started; the state check
    // keeps the kill for a process that is really running. Output read so far is used either way.
    if (!process.waitForFinished(ping_timeout_ms_) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    const QString output = QString::fromUtf8(process.readAll());

    QString copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        report_ += output + QStringLiteral("\n") + kPingEnd;
        // Copy and clear form one step, so a line added by another thread lands in this report or
        // the next, not in both or neither.
        copy = report_;
        report_.clear();
    }
    sink_(copy, kLogType);
}

void DiagnosisCenter::AppendReportLine(const QString& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    AppendReportLineLocked(line);
}

void DiagnosisCenter::AppendReportLineLocked(const QString& line) {
    // The caller holds mutex_. The count isn't reset when a report is sent, so the limit covers
    // all reports of this object together.
    if (line_count_ >= kMaxReportLines) {
        return;
    }
    report_ += line + QStringLiteral("\n");
    ++line_count_;
}

QString DiagnosisCenter::ProxyAddress() {
    // The address the rendering provider starts with: its configured endpoint, else the default.
    QString endpoint = ModelProvider::GetInstance()->GetSettingString(
        WorkRenderingProvider::kEndpointGroup, WorkRenderingProvider::kEndpointKey,
        QString::fromLatin1(kDefaultSynthesisEndpoint));
    if (!IsSynthesisEndpoint(endpoint)) {
        endpoint = QString::fromLatin1(kDefaultSynthesisEndpoint);
    }
    return endpoint;
}

QString DiagnosisCenter::ProxyHost() {
    const QString address = ProxyAddress();
    // Cuts at the last colon, since an IPv6 address has colons of its own: "[::1]:443" becomes
    // "[::1]" and then, without the brackets, "::1", the form ping takes.
    QString host = address.left(address.lastIndexOf(QLatin1Char(':')));
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    return host;
}

QString DiagnosisCenter::report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return report_;
}

int DiagnosisCenter::retest_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retest_count_;
}

int DiagnosisCenter::line_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_count_;
}

}  // namespace zerlin
