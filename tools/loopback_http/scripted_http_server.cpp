/*
 * Runs a small HTTP/1.1 server on the Qt event loop, with answers taken from scripts. Bytes from a
 * socket gather in its Connection until ServeOne can cut out a complete request; ScriptFor then
 * picks the answer, and Answer and SendBody write it, at once or through timers. Finish clears the
 * answering flag and calls ServeNext, which takes up whatever the client sent meanwhile. Sockets
 * belong to the server object, while their parsing state lives in connections_ and goes when the
 * socket disconnects.
 */
#include "loopback_http/scripted_http_server.h"

#include <algorithm>

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zerlin {

// Parsing state of one socket, held by shared_ptr so that ServeNext can keep it alive if a
// disconnect removes it from the map. body_start and body_length are offsets into buffer and mean
// something only while have_head is set.
struct ScriptedHttpServer::Connection {
    QByteArray buffer;
    qsizetype searched = 0;       // the head's end lies at or after this offset of the buffer
    RecordedHttpRequest head;     // the request whose body is arriving, when have_head
    qsizetype body_start = 0;
    qsizetype body_length = 0;
    bool have_head = false;
    bool answering = false;       // one request at a time per connection
    bool serving = false;         // within ServeNext: an answer sent at once does not call it again
    bool refused = false;         // what arrives after a refusal is dropped
};

namespace {

// While a request is answered the next one waits in the socket, which holds this much before TCP
// holds the client back.
constexpr qint64 kSocketBufferBytes = 256 * 1024;
// A refused client may still be sending; reading on for a while lets it see the refusal rather
// than a reset connection.
constexpr int kLingerMs = 1000;

QByteArray ReasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray HeaderValue(const HttpHeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool HasHeaderNamed(const HttpHeaderList& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

QByteArray RecordedHttpRequest::Header(const QByteArray& name) const {
    return HeaderValue(headers, name);
}

bool RecordedHttpRequest::HasHeader(const QByteArray& name) const {
    return HasHeaderNamed(headers, name);
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The sockets are children and are destroyed by the QObject base, after connections_ is gone.
    // Cutting their signals first keeps the disconnected handler from touching the dead map.
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        it.key()->disconnect(this);
    }
}

bool ScriptedHttpServer::Listen(quint16 port) {
    tls_ = false;
    return StartListening(std::make_unique<QTcpServer>(), port);
}

bool ScriptedHttpServer::ListenTls(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    server->setSslConfiguration(configuration);
    tls_ = true;
    return StartListening(std::move(server));
}

bool ScriptedHttpServer::StartListening(std::unique_ptr<QTcpServer> server, quint16 port) {
    server_ = std::move(server);
    // With QSslServer a socket is queued only once its TLS handshake is done, so OnNewConnection
    // handles plain and encrypted sockets alike.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpServer::OnNewConnection);
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 ScriptedHttpServer::Port() const {
    return server_ ? server_->serverPort() : 0;
}

QString ScriptedHttpServer::BaseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(Port());
}

void ScriptedHttpServer::SetScript(const QByteArray& path, const HttpScript& script) {
    standing_.insert(path, script);
}

void ScriptedHttpServer::ScriptNext(const QByteArray& path, const HttpScript& script) {
    queued_[path].enqueue(script);
}

QList<RecordedHttpRequest> ScriptedHttpServer::RequestsOf(const QByteArray& path) const {
    QList<RecordedHttpRequest> found;
    for (const RecordedHttpRequest& request : requests_) {
        if (request.path == path) {
            found.append(request);
        }
    }
    return found;
}

int ScriptedHttpServer::RequestCount(const QByteArray& path) const {
    return int(RequestsOf(path).size());
}

void ScriptedHttpServer::OnNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // The listener owns a pending socket by default; reparenting lets open connections outlive
        // a listener replaced in StartListening.
        socket->setParent(this);
        socket->setReadBufferSize(kSocketBufferBytes);
        connections_.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected. Without this call a client that
        // has already sent its whole request would wait for an answer forever.
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void ScriptedHttpServer::OnReadyRead(QTcpSocket* socket) {
    ServeNext(socket);
}

void ScriptedHttpServer::ServeNext(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) {
        return;
    }
    // A loop rather than a call per answer: a client's many small requests sent at once would
    // otherwise nest one call deeper each.
    const std::shared_ptr<Connection> connection = it.value();
    // An answer sent at once reaches here again through Finish, while the loop below is still
    // running. Returning leaves the next request to that loop; a delayed answer finishes later,
    // finds the flag clear and starts a new loop.
    if (connection->serving) {
        return;
    }
    connection->serving = true;
    while (ServeOne(socket, *connection)) {
    }
    connection->serving = false;
}

bool ScriptedHttpServer::ServeOne(QTcpSocket* socket, Connection& connection) {
    if (connection.refused) {
        socket->readAll();
        return false;
    }
    if (connection.answering) {
        return false;   // the next request waits in the socket
    }
    connection.buffer.append(socket->readAll());
    if (!connection.have_head) {
        const qsizetype head_end = connection.buffer.indexOf("\r\n\r\n", connection.searched);
        // Until the blank line is found, everything buffered counts as head; afterwards only the
        // bytes before it do, so body bytes that arrived along with the head don't count against
        // the limit.
        if (head_end < 0 ? connection.buffer.size() > kMaxHeadBytes : head_end > kMaxHeadBytes) {
            Refuse(socket, connection, 431, "the request's head is over 64 KiB");
            return false;
        }
        if (head_end < 0) {
            // The four-byte end marker may be split between reads, so the last three bytes are
            // searched again. With 100 bytes ending in "\r\n\r", the next search starts at 97 and
            // finds the marker once "\n" arrives.
            connection.searched = std::max<qsizetype>(0, connection.buffer.size() - 3);
            return false;
        }
        const QList<QByteArray> lines = connection.buffer.left(head_end).split('\n');
        // value() yields an empty array for a missing part, so a malformed request line gives an
        // empty method or path instead of an out-of-range access.
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        RecordedHttpRequest& request = connection.head;
        request = RecordedHttpRequest{};
        request.method = request_line.value(0);
        const QByteArray target = request_line.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        // The body's length: one plain decimal number, the same in every Content-Length given.
        qsizetype length = 0;
        bool have_length = false;
        for (const auto& [name, value] : request.headers) {
            if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                Refuse(socket, connection, 411, "a request body needs a Content-Length");
                return false;
            }
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) {
                continue;
            }
            const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            if (!digits) {
                Refuse(socket, connection, 400, "Content-Length is not a number of bytes");
                return false;
            }
            // Eighteen digits cannot overflow; more are over the limit anyway.
            const qsizetype given = value.size() > 18 ? kMaxBodyBytes + 1 : value.toLongLong();
            if (given > kMaxBodyBytes) {
                Refuse(socket, connection, 413, "the request's body is over 256 MiB");
                return false;
            }
            // Repeating the same length is accepted, and the comparison is by number: "5" and "05"
            // agree, "5" and "6" are refused.
            if (have_length && given != length) {
                Refuse(socket, connection, 400, "the request gives two different Content-Lengths");
                return false;
            }
            length = given;
            have_length = true;
        }
        connection.have_head = true;
        // Skips the blank line's four bytes: a head ending at 100 puts the body at 104.
        connection.body_start = head_end + 4;
        connection.body_length = length;
    }
    // have_head stays set while waiting, so the head is not parsed again when more bytes arrive. A
    // length of zero passes at once.
    if (connection.buffer.size() - connection.body_start < connection.body_length) {
        return false;   // wait for the rest of the body
    }
    RecordedHttpRequest request = std::move(connection.head);
    request.body = connection.buffer.mid(connection.body_start, connection.body_length);
    // Only this request is removed. With a body start of 104, a length of 20 and 150 bytes
    // buffered, 26 bytes remain as the beginning of the next request. searched must return to zero
    // because it counted from the old start.
    connection.buffer.remove(0, connection.body_start + connection.body_length);
    connection.have_head = false;
    connection.searched = 0;
    // Must be set before answering: an immediate answer clears it in Finish, and setting it
    // afterwards would block the connection for good.
    connection.answering = true;

    if (recording_) {
        requests_.append(request);
    }
    // The request is recorded and its script chosen before the signal goes out, so a directly
    // connected slot already finds the request in the list, and a script it sets applies to later
    // requests only.
    const HttpScript script = ScriptFor(request);
    emit SnRequestReceived(request.path);
    // answering stays set here, so this connection takes no further request.
    if (script.no_answer) {
        return false;
    }
    QPointer<QTcpSocket> guarded(socket);
    if (script.delay_ms > 0) {
        // The socket is the timer's context, so the callback is dropped if the socket is destroyed
        // during the delay. Request and script are captured by value because these locals are gone
        // by then.
        QTimer::singleShot(script.delay_ms, socket, [this, guarded, request, script] {
            if (guarded) {
                Answer(guarded, request, script);
            }
        });
    } else {
        Answer(socket, request, script);
    }
    return true;
}

void ScriptedHttpServer::Refuse(QTcpSocket* socket, Connection& connection, int status, const QByteArray& why) {
    // Finish is not called on this path; the flag makes ServeOne discard further input until the
    // timer closes the connection.
    connection.refused = true;
    connection.have_head = false;
    connection.buffer = QByteArray();
    const QByteArray body = why + '\n';
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonFor(status) +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(kLingerMs, socket, [guarded] {
        if (guarded) {
            guarded->disconnectFromHost();
        }
    });
}

HttpScript ScriptedHttpServer::ScriptFor(const RecordedHttpRequest& request) {
    const QByteArray& path = request.path;
    auto queued = queued_.find(path);
    // ScriptNext entries are used up one by one, and a drained queue stays in the map, hence the
    // check for empty. The lookup then falls back to the standing script, the responder and
    // finally a 404.
    if (queued != queued_.end() && !queued->isEmpty()) {
        return queued->dequeue();
    }
    const auto standing = standing_.constFind(path);
    if (standing != standing_.cend()) {
        return *standing;
    }
    if (responder_) {
        return responder_(request);
    }
    HttpScript missing;
    missing.status = 404;
    missing.body = "no script for this path";
    return missing;
}

void ScriptedHttpServer::Answer(QTcpSocket* socket, const RecordedHttpRequest& request, const HttpScript& script) {
    HttpScript answer = script;
    // The header must match exactly: for "a:b" the client has to send "Basic YTpi". On a mismatch
    // the whole script is replaced, so its headers, body and chunk settings don't affect the 401.
    if (!script.basic_auth.isEmpty() &&
        request.Header("Authorization") != "Basic " + script.basic_auth.toBase64()) {
        answer = HttpScript{};
        answer.status = 401;
        answer.headers = {{"WWW-Authenticate", "Basic realm=\"loopback\""}};
        answer.body = "unauthorized";
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      (answer.reason.isEmpty() ? ReasonFor(answer.status) : answer.reason) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (answer.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    // For HEAD without chunking, Content-Length above still gives the size of the scripted body,
    // though none of its bytes are sent.
    SendBody(socket, request.method == "HEAD" ? QByteArray() : answer.body, 0, answer);
}

void ScriptedHttpServer::SendBody(QTcpSocket* socket, const QByteArray& body, qsizetype offset,
                                  const HttpScript& script) {
    const qsizetype left = body.size() - offset;
    const qsizetype piece_size = script.chunk_size > 0 ? std::min<qsizetype>(script.chunk_size, left) : left;
    // An empty piece must not be framed, because a chunk of size zero marks the end of a chunked
    // body.
    if (piece_size > 0) {
        const QByteArrayView piece(body.constData() + offset, piece_size);
        if (script.chunked) {
            // One write per chunk, framing and data together, as a real server's chunk arrives.
            QByteArray frame = QByteArray::number(piece_size, 16) + "\r\n";
            // Chunk sizes are hexadecimal: 26 bytes of data are preceded by "1a".
            frame.append(piece).append("\r\n");
            socket->write(frame);
        } else {
            socket->write(piece.data(), piece_size);
        }
    }
    const qsizetype next = offset + piece_size;
    // A 10-byte body in pieces of 4 goes out from offsets 0, 4 and 8; the last piece has 2 bytes
    // and brings next to 10. With chunk_size 0 the whole body goes in one call.
    if (next >= body.size()) {
        if (script.chunked) {
            socket->write("0\r\n\r\n");
        }
        Finish(socket);
        return;
    }
    socket->flush();
    QPointer<QTcpSocket> guarded(socket);
    // Waiting on a timer keeps the event loop free for other connections between pieces. If the
    // client has left by then, sending simply stops.
    QTimer::singleShot(script.chunk_interval_ms, socket, [this, guarded, body, next, script] {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState) {
            SendBody(guarded, body, next, script);
        }
    });
}

void ScriptedHttpServer::Finish(QTcpSocket* socket) {
    socket->flush();
    // Writing or flushing can notice a lost connection and remove the entry, so it is looked up
    // afresh.
    const auto it = connections_.find(socket);
    if (it == connections_.end()) {
        return;
    }
    it.value()->answering = false;
    // Bytes that arrived during the answer have already emitted their readyRead, so the next
    // request must be started from here.
    ServeNext(socket);
}

}  // namespace zerlin
