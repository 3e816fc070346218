#pragma once
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

#include "util/singleton.h"

namespace zerlin {

/// The render diagnosis. Keeps a report (a header, the gRPC codes of unexpected synthesis failures
/// and the output of a ping of the synthesis proxy), points the synthesis channels back at the
/// proxy on request and, now and then, on its own after failures. Process-wide, created on first
/// use. `StartDiagnosis` on the GUI thread, `RecordGrpcError` on the rendering provider's thread,
/// the ping on a pool thread; one mutex guards the report and the counts.
class DiagnosisCenter final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    /// Receives a finished report and its log type ("render_diagnosis"); called on the ping's thread.
    using ReportSink = std::function<void(const QString& report, const QString& log_type)>;

    /// What a test may replace; empty members keep the defaults.
    struct Options {
        Clock clock;                 // the current time (default: QDateTime::currentDateTime)
        QString ping_program;        // default "ping"
        int ping_timeout_ms = 0;     // default kPingTimeoutMs
        ReportSink sink;             // default: the analytics "log_info" event
    };

    static constexpr int kMaxReportLines = 11;
    static constexpr int kMaxRetests = 21;
    static constexpr qint64 kRetestPeriodSeconds = 60;
    static constexpr int kPingTimeoutMs = 4000;
    static inline const QString kPingStart = QStringLiteral("------------ping start--------------");
    static inline const QString kPingEnd = QStringLiteral("------------ping end--------------");
    static inline const QString kLogType = QStringLiteral("render_diagnosis");

    explicit DiagnosisCenter(QObject* parent = nullptr);
    DiagnosisCenter(QObject* parent, Options options);
    /// Waits for pings still running (each ends within its time-out).
    ~DiagnosisCenter() override;

    static DiagnosisCenter* GetInstance() { return Singleton<DiagnosisCenter>::GetInstance(); }

    /// Repoints the channels with the cache cleared, then pings the proxy on the worker pool (WorkerPool());
    /// the report goes out as an analytics log event when the ping has ended. GUI thread.
    void StartDiagnosis();

    /// Adds the line "grpc error code: <code>;" unless the report already holds that whole line;
    /// then, at most 21 times in the process and only more than 60 s after creation or the last
    /// re-test, repoints the channels without clearing the cache.
    void RecordGrpcError(int code);

    /// A server-change request (type 3) pointing the three synthesis calls at the proxy.
    void RequestTestRendering(bool clear_cache);

    /// Runs `ping -c 4 -W 2 <proxy host>` (no shell), killed after the time-out, puts its output
    /// between the markers, hands a copy of the report to the sink and empties the report.
    void PingRenderingProxy();

    /// Appends the line and "\n" while fewer than 11 lines were added in the process.
    void AppendReportLine(const QString& line);

    /// The proxy address the channels are pointed at ("host:port") and its host alone.
    static QString ProxyAddress();
    static QString ProxyHost();

    QString report() const;
    int retest_count() const;
    int line_count() const;

private:
    void AppendReportLineLocked(const QString& line);

    Clock clock_;
    QString ping_program_;
    int ping_timeout_ms_;
    ReportSink sink_;

    mutable std::mutex mutex_;
    QString report_;
    int line_count_ = 0;
    int retest_count_ = 0;
    QDateTime last_time_;
    std::vector<QFuture<void>> pings_;
};

}  // namespace zerlin
