#pragma once
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QString>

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

}  // namespace zerlin::testing
