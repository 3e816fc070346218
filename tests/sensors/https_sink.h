#pragma once
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QString>

#include <chrono>
#include <mutex>

namespace zerlin::testing {

/// An analytics sink on 127.0.0.1 (system-chosen port) speaking HTTPS with a certificate of the
/// committed test CA, or of a stranger CA. Keeps the JSON body of every POST it receives.
/// Lives on the thread that made it; serve it by running that thread's event loop.
class HttpsSink final : public QObject {
    Q_OBJECT
public:
    enum class Answer { kOk, kServerError, kNever };
    enum class Identity { kTestCa, kStranger };

    explicit HttpsSink(Answer answer = Answer::kOk, Identity identity = Identity::kTestCa);

    /// "https://127.0.0.1:<port>/sa?project=zerlin_production".
    QString Url() const;
    static QString TestCaPath();

    QList<QJsonArray> Requests() const;
    /// The event names of every record received, in order.
    QStringList EventNames() const;
    int RequestCount() const;

private:
    void Serve(QSslSocket* socket);

    QSslServer server_;
    Answer answer_;
    mutable std::mutex mutex_;
    QList<QJsonArray> requests_;
};

/// A flush time-out fitted to this machine: the way of an upload to the sink (connection, TLS
/// handshake and request, from a new thread, after one upload that loads the TLS code) fits in it
/// four times over, and it is never below 300 ms. A sanitizer build can take longer than a fixed
/// short time-out for the handshake alone, and the upload would end before the sink saw it.
/// Measured once per process.
std::chrono::milliseconds FittedFlushTimeout();
/// A cap for uploads to a sink that answers: 3 s, or the fitted time-out where that is longer. The
/// first upload in a process loads the TLS code (seconds under ThreadSanitizer); the fitting has
/// done that before.
std::chrono::milliseconds AnsweringSinkTimeout();

}  // namespace zerlin::testing
