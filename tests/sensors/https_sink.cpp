/*
 * Runs an HTTPS server inside the test process that records the JSON posted to it, and uses one
 * such server to derive upload time-outs from a measured upload. Accepted connections go to Serve,
 * whose handler collects bytes, stores each whole request in requests_ under mutex_ and then
 * answers as configured. The getters read that list under the same mutex, so other threads may
 * ask. Nothing is accepted or answered while the owning thread is blocked without running events.
 */
#include "https_sink.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/sensors_analytics/sdk.h"

namespace zerlin::testing {

namespace {

// An unreadable file yields empty data and no error here; it shows up later as a failing TLS
// handshake.
QByteArray ReadFixture(const QString& name) {
    QFile file(QStringLiteral(ZERLIN_TEST_DATA_DIR "/sensors/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

HttpsSink::HttpsSink(Answer answer, Identity identity) : answer_(answer) {
    const QString stem = identity == Identity::kTestCa ? QStringLiteral("sink") : QStringLiteral("stranger");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(ReadFixture(stem + QStringLiteral("_cert.pem")), QSsl::Pem));
    config.setPrivateKey(QSslKey(ReadFixture(stem + QStringLiteral("_key.pem")), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(config);
    // QSslServer queues a socket after its handshake, so Serve gets encrypted connections. One
    // signal may find several waiting, hence the loop until null.
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            Serve(qobject_cast<QSslSocket*>(socket));
        }
    });
    server_.listen(QHostAddress::LocalHost, 0);
}

QString HttpsSink::Url() const {
    return QStringLiteral("https://127.0.0.1:%1/sa?project=zerlin_production").arg(server_.serverPort());
}

QString HttpsSink::TestCaPath() { return QStringLiteral(ZERLIN_TEST_DATA_DIR "/sensors/test_ca.pem"); }

void HttpsSink::Serve(QSslSocket* socket) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    // A request may arrive in pieces over several signals, so the buffer outlives each call and
    // parsing starts again until head and body are complete.
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype head_end = buffer->indexOf("\r\n\r\n");
        if (head_end < 0) {
            return;
        }
        qsizetype length = 0;
        // "Content-Length: 42\r" is cut after the 15 characters of name and colon; trimmed drops
        // the space and carriage return, leaving 42. Without this header the body counts as empty.
        for (const QByteArray& line : buffer->left(head_end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer->size() < head_end + 4 + length) {
            return;
        }
        const QByteArray body = buffer->mid(head_end + 4, length);
        buffer->clear();
        {
            // Stored before the answer is written, so a client that has its answer can rely on the
            // request being counted.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.append(QJsonDocument::fromJson(body).array());
        }
        if (answer_ == Answer::kNever) {
            return;
        }
        // The zero length ends the answer for the client, since the connection stays open.
        socket->write(answer_ == Answer::kOk ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
                                             : "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    });
}

QList<QJsonArray> HttpsSink::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

QStringList HttpsSink::EventNames() const {
    QStringList names;
    // Requests() locks and copies; holding the non-recursive mutex_ here too would deadlock.
    for (const QJsonArray& request : Requests()) {
        for (const QJsonValue& record : request) {
            names << record.toObject().value(QStringLiteral("event")).toString();
        }
    }
    return names;
}

int HttpsSink::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_.size());
}

namespace {

std::chrono::milliseconds MeasureFlushTimeout() {
    using std::chrono::milliseconds;
    HttpsSink sink;
    QTemporaryDir dir;
    sensors_analytics::Sdk sdk;
    sdk.SetCaBundle(HttpsSink::TestCaPath());
    sdk.SetFlushTimeout(std::chrono::minutes(1));
    if (!sdk.Init(dir.filePath(QStringLiteral("staging_file")).toStdString(), sink.Url().toStdString(), "{fit}",
                  false, 99)) {
        ADD_FAILURE() << "no staging file for the measured upload";
        return std::chrono::minutes(1);
    }
    sdk.Track("load_tls");
    EXPECT_TRUE(sdk.Flush()) << "first upload to the answering sink";
    // Measured on a thread of its own, as a pool thread's upload is: a new thread's first upload
    // takes longer than the next on the same thread. Only the way to the sink counts; this thread
    // serves the sink meanwhile.
    sdk.Track("measure");
    std::atomic<bool> done{false};
    bool sent = false;
    QElapsedTimer timer;
    timer.start();
    std::thread uploader([&] {
        sent = sdk.Flush();
        done = true;
    });
    // Count 2 is the warm-up upload plus this one. The clock stops on arrival, before the answer
    // travels back.
    const bool arrived = QTest::qWaitFor([&] { return sink.RequestCount() == 2; }, 60000);
    const qint64 took = timer.elapsed();
    // Events must keep running until the uploader is done: joining at once would block the thread
    // that has to answer it.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
    uploader.join();
    EXPECT_TRUE(arrived && finished && sent) << "measured upload to the answering sink";
    // A 50 ms upload gives 200 and is raised to 300; one of 200 ms gives 800.
    return std::max(milliseconds(300), 4 * milliseconds(took));
}

}  // namespace

std::chrono::milliseconds FittedFlushTimeout() {
    // The static is initialised once; callers from other threads wait for the first one's
    // measurement.
    static const std::chrono::milliseconds fitted = MeasureFlushTimeout();
    return fitted;
}

std::chrono::milliseconds AnsweringSinkTimeout() {
    return std::max(FittedFlushTimeout(), std::chrono::milliseconds(3000));
}

}  // namespace zerlin::testing
