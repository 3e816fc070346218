#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace zerlin {

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

/// How the server answers one request of a path.
struct HttpScript {
    int status = 200;
    QByteArray reason;             // empty: a standard text for the status
    HttpHeaderList headers;
    QByteArray body;
    int delay_ms = 0;              // waited before the status line is sent
    int chunk_size = 0;            // above 0: the body goes out in pieces of this size...
    int chunk_interval_ms = 0;     // ...this far apart (a slow body)
    bool chunked = false;          // "Transfer-Encoding: chunked" instead of a length
    QByteArray basic_auth;         // "user:password": 401 with a challenge until it is offered
    bool no_answer = false;        // reads the request and never answers
};

/// One request as the server received it.
struct RecordedHttpRequest {
    QByteArray method;
    QByteArray path;               // without the query
    QByteArray query;              // without the "?"
    HttpHeaderList headers;        // as received, names as sent
    QByteArray body;               // raw bytes

    /// First value of a header, name compared without case; empty when absent.
    QByteArray Header(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
};

/// Computes the answer of a request that no script covers.
using HttpResponder = std::function<HttpScript(const RecordedHttpRequest&)>;

/// A scripted HTTP/1.1 server for tests and local stand-ins. Listens on 127.0.0.1 only, at a
/// port chosen by the system unless one is given, plain or TLS. Answers by path (paths without a
/// script go to the responder, or get 404 without one), keeps connections alive, and records
/// every request unless told not to. Lives in the thread that created it; request bodies must
/// carry a Content-Length.
///
/// A request it cannot take is refused without reaching a script, and its connection closed:
/// a head over kMaxHeadBytes (431), a body over kMaxBodyBytes (413), a Content-Length that is not
/// one plain number (400), a body in any other framing (411). A connection holds at most one
/// request at a time; what a client sends ahead waits in the socket.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    /// Above any upload the editor makes (five minutes of audio, a crash report).
    static constexpr qsizetype kMaxBodyBytes = 256 * 1024 * 1024;

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    /// Port 0: one chosen by the system.
    bool Listen(quint16 port = 0);
    bool ListenTls(const QSslCertificate& certificate, const QSslKey& key);
    quint16 Port() const;
    /// "http://127.0.0.1:<port>" or "https://…" without a trailing slash.
    QString BaseUrl() const;

    /// Answers every later request of `path` until replaced.
    void SetScript(const QByteArray& path, const HttpScript& script);
    /// Answers the next request of `path` only; queued scripts come before the standing one.
    void ScriptNext(const QByteArray& path, const HttpScript& script);
    /// Answers every request whose path has no script.
    void SetResponder(HttpResponder responder) { responder_ = std::move(responder); }
    /// A long-running server keeps no request list.
    void SetRecording(bool recording) { recording_ = recording; }

    QList<RecordedHttpRequest> Requests() const { return requests_; }
    QList<RecordedHttpRequest> RequestsOf(const QByteArray& path) const;
    int RequestCount(const QByteArray& path) const;

signals:
    void SnRequestReceived(const QByteArray& path);

private:
    struct Connection;

    bool StartListening(std::unique_ptr<QTcpServer> server, quint16 port = 0);
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    /// Answers the complete requests in the connection's buffer, one after another.
    void ServeNext(QTcpSocket* socket);
    /// Parses and answers the buffer's first request when it is complete; false when it is not
    /// (or the connection is answering, or was refused).
    bool ServeOne(QTcpSocket* socket, Connection& connection);
    /// Answers `status` with `why` as the body and closes the connection once that is sent.
    void Refuse(QTcpSocket* socket, Connection& connection, int status, const QByteArray& why);
    HttpScript ScriptFor(const RecordedHttpRequest& request);
    void Answer(QTcpSocket* socket, const RecordedHttpRequest& request, const HttpScript& script);
    // Sends `body` from `offset` on; the body stays shared, so a large chunked reply is not copied per piece.
    void SendBody(QTcpSocket* socket, const QByteArray& body, qsizetype offset, const HttpScript& script);
    void Finish(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
    QMap<QByteArray, HttpScript> standing_;
    QMap<QByteArray, QQueue<HttpScript>> queued_;
    QList<RecordedHttpRequest> requests_;
    HttpResponder responder_;
    bool recording_ = true;
};

}  // namespace zerlin
