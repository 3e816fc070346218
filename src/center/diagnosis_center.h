#pragma once
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

#include "util/singleton.h"

namespace zerlin {

/// The render diagnosis: collects the gRPC statuses of failed synthesis calls into a report and
/// now and then re-tests the synthesis endpoint. Process-wide, created on first use; any thread.
class DiagnosisCenter final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kMaxRetests = 21;
    static constexpr std::chrono::seconds kRetestPeriod{60};

    /// `clock` defaults to the steady clock.
    explicit DiagnosisCenter(QObject* parent = nullptr, Clock clock = {});

    static DiagnosisCenter* GetInstance() { return Singleton<DiagnosisCenter>::GetInstance(); }

    /// Adds "grpc error code: <status>;" unless the report already names that number; then, while
    /// fewer than 21 re-tests ran and more than 60 s passed since creation or the last re-test,
    /// re-tests.
    void RecordGrpcError(int status);
    /// A server-change request (type 3, "clear_cache" as given) pointing all three calls at the
    /// configured synthesis endpoint.
    void RequestTestRendering(bool clear_cache);

    QString report() const;
    int retest_count() const;

private:
    Clock clock_;
    mutable std::mutex mutex_;
    QString report_;
    int retests_ = 0;
    std::chrono::steady_clock::time_point period_start_;
};

}  // namespace zerlin
