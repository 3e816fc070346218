/*
 * Runs one HTTP GET as a state machine over a socket it owns. Connect opens the socket,
 * SendRequest writes the head, and Pump passes incoming bytes to ReadHead and then ReadBody, until
 * Complete or Fail ends the exchange. Body bytes wait in buffer_ until readData hands them out.
 * Room() limits how much is taken, and a read that frees space queues the next Pump, so a slow
 * reader slows the sender. User slots may abort or delete the reply, so code that goes on after
 * emitting checks a QPointer first.
 */
#include "ovinet/internal/streaming_download_reply.h"

#include <QMetaObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Ovinet::internal {
namespace {

// What the socket itself may read ahead of the body parser: one turn of the event loop moves at
// most this much, so it is no smaller than a download's own read buffer.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;
// A head (status line and fields) or one line of it longer than this is no HTTP answer.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// Has to stay below kSocketReadBuffer: a socket whose buffer filled up with no line end in it
// would stop reading before this limit could be noticed, and the exchange would hang.
constexpr qint64 kMaxLineBytes = 8 * 1024;

// The error Qt's own reply gives an HTTP error status.
QNetworkReply::NetworkError StatusError(int status) {
    // Called for 400 and above. Codes not listed fall into two groups: 502 becomes
    // UnknownServerError, 429 becomes UnknownContentError.
    switch (status) {
        case 400: return QNetworkReply::ProtocolInvalidOperationError;
        case 401: return QNetworkReply::AuthenticationRequiredError;
        case 403: return QNetworkReply::ContentAccessDenied;
        case 404: return QNetworkReply::ContentNotFoundError;
        case 405: return QNetworkReply::ContentOperationNotPermittedError;
        case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409: return QNetworkReply::ContentConflictError;
        case 410: return QNetworkReply::ContentGoneError;
        case 418: return QNetworkReply::ProtocolInvalidOperationError;
        case 500: return QNetworkReply::InternalServerError;
        case 501: return QNetworkReply::OperationNotImplementedError;
        case 503: return QNetworkReply::ServiceUnavailableError;
        default: return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// A remote close during the head or body does not come through here, because OnSocketError lets
// Pump judge it. Errors without a case become UnknownNetworkError, but the socket's own text still
// goes with them.
QNetworkReply::NetworkError SocketError(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
        default: return QNetworkReply::UnknownNetworkError;
    }
}

// 300 and 304 are left out, so they reach the user as ordinary final answers.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

StreamingDownloadReply::StreamingDownloadReply(const QNetworkRequest& request, QObject* parent)
    : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // QIODevice refuses reads on a device that is not open.
    QNetworkReply::open(QIODevice::ReadOnly);
    // From the event loop: the caller sets the read buffer size and connects first.
    QMetaObject::invokeMethod(this, &StreamingDownloadReply::Connect, Qt::QueuedConnection);
}

StreamingDownloadReply::~StreamingDownloadReply() { DropSocket(); }

// Can be called at any point, also without a socket. Disconnecting comes first because abort() may
// emit disconnected() at once, which would re-enter OnDisconnected. Deletion is deferred because
// this often runs inside a slot called by that same socket.
void StreamingDownloadReply::DropSocket() {
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

void StreamingDownloadReply::abort() {
    // Fail marks the reply finished before it emits, so an abort() from one of its slots ends here
    // instead of reporting twice.
    if (isFinished()) {
        return;
    }
    // As Qt's reply does: the failure and the end are reported before this returns.
    Fail(OperationCanceledError, tr("Operation canceled"), true);
}

qint64 StreamingDownloadReply::bytesAvailable() const {
    // The base class counts what QIODevice has already pulled into its own buffer; the rest is the
    // unread tail of buffer_. With 1000 bytes there and an offset of 400, that adds 600.
    return QNetworkReply::bytesAvailable() + (buffer_.size() - buffer_offset_);
}

void StreamingDownloadReply::setReadBufferSize(qint64 size) {
    QNetworkReply::setReadBufferSize(size);
    // A larger limit can make room for a body that had stalled on a full buffer, and no socket
    // signal would restart it.
    SchedulePump();
}

void StreamingDownloadReply::ignoreSslErrors() {
    // Remembered as well as applied, since the socket may not exist yet and a redirect opens a new
    // one; Connect passes the setting on.
    ignore_all_ssl_errors_ = true;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
        tls->ignoreSslErrors();
    }
}

void StreamingDownloadReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors) {
    // Replaces the earlier list. Connect uses it for later sockets unless all errors are being
    // ignored.
    ignored_ssl_errors_ = errors;
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
        tls->ignoreSslErrors(errors);
    }
}

qint64 StreamingDownloadReply::readData(char* data, qint64 max_size) {
    const qint64 held = buffer_.size() - buffer_offset_;
    // What is held is checked before the finished state, so bytes still buffered when the exchange
    // ends can be read. After them -1 means the end, while 0 means nothing yet.
    if (held == 0) {
        return isFinished() ? -1 : 0;
    }
    const qint64 n = std::min(held, max_size);
    // memcpy, not copy_n: the two never overlap, and a sanitizer's memmove is far slower.
    std::memcpy(data, buffer_.constData() + buffer_offset_, static_cast<size_t>(n));
    // Reading advances an offset instead of shifting the bytes. With 1000 bytes, offset 600 and a
    // request for 500, n is 400 and the offset reaches the size, so the buffer is emptied below.
    buffer_offset_ += n;
    if (buffer_offset_ == buffer_.size()) {
        // Kept at its size: allocating a fresh megabyte for every turn cost more than the copy.
        buffer_.resize(0);
        buffer_offset_ = 0;
    }
    // Room again: what the socket holds may follow.
    SchedulePump();
    return n;
}

// Space left under the read buffer size, where 0 means no limit, as in Qt. With a limit of 1000,
// 900 bytes in buffer_ and offset 300, 600 are unread and 400 may follow. The lower bound of 0
// covers a limit reduced below what is already held.
qint64 StreamingDownloadReply::Room() const {
    const qint64 limit = readBufferSize();
    if (limit <= 0) {
        return std::numeric_limits<qint64>::max();
    }
    return std::max<qint64>(0, limit - (buffer_.size() - buffer_offset_));
}

void StreamingDownloadReply::SchedulePump() {
    // Many small reads in one turn queue a single Pump. It is queued, not called, so that
    // readyRead is not emitted from inside the user's own read.
    if (pump_scheduled_ || stage_ != Stage::kBody) {
        return;
    }
    pump_scheduled_ = true;
    QMetaObject::invokeMethod(this, &StreamingDownloadReply::Pump, Qt::QueuedConnection);
}

void StreamingDownloadReply::Connect() {
    // The first call is queued, so abort() may have come before it.
    if (isFinished()) {
        return;
    }
    const QUrl target = url();
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!tls && target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        Fail(ProtocolUnknownError, tr("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    // FollowRedirect calls this again for the next hop, so the state of one exchange is reset
    // here. redirects_ is left alone, because it counts over the whole chain.
    stage_ = Stage::kConnecting;
    framing_ = Framing::kNone;
    chunk_part_ = ChunkPart::kSize;
    status_ = 0;
    head_bytes_ = 0;
    remaining_ = 0;
    total_ = -1;
    peer_closed_ = false;
    if (tls) {
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(request().sslConfiguration());
        socket->setPeerVerifyName(target.host());
        if (ignore_all_ssl_errors_) {
            socket->ignoreSslErrors();
        } else if (!ignored_ssl_errors_.isEmpty()) {
            socket->ignoreSslErrors(ignored_ssl_errors_);
        }
        // Over TLS the request waits for encrypted() rather than connected(), which comes before
        // the handshake.
        connect(socket, &QSslSocket::encrypted, this, [this] {
            emit encrypted();
            SendRequest();
        });
        // Forwarded directly, so a user's slot can still call ignoreSslErrors() before the socket
        // decides whether the handshake goes on.
        connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) { emit sslErrors(errors); });
        socket_ = socket;
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QAbstractSocket::connected, this, &StreamingDownloadReply::SendRequest);
    }
    // A small buffer of its own: once it is full the socket stops reading and the sender waits.
    socket_->setReadBufferSize(kSocketReadBuffer);
    connect(socket_, &QAbstractSocket::readyRead, this, &StreamingDownloadReply::Pump);
    // A remote close can raise both this error and disconnected(). Whichever handler ends the
    // exchange drops the socket, which also cuts off the other.
    connect(socket_, &QAbstractSocket::errorOccurred, this, &StreamingDownloadReply::OnSocketError);
    connect(socket_, &QAbstractSocket::disconnected, this, &StreamingDownloadReply::OnDisconnected);
    const quint16 port = static_cast<quint16>(target.port(tls ? 443 : 80));
    if (auto* secure = qobject_cast<QSslSocket*>(socket_)) {
        secure->connectToHostEncrypted(target.host(), port);
    } else {
        socket_->connectToHost(target.host(), port);
    }
}

void StreamingDownloadReply::SendRequest() {
    const QUrl target = url();
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty()) {
        path = "/";
    }
    if (target.hasQuery()) {
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const bool tls = qobject_cast<QSslSocket*>(socket_) != nullptr;
    if (target.port() > 0 && target.port() != (tls ? 443 : 80)) {
        host += ':' + QByteArray::number(target.port());
    }
    // Asking the server to close lets an answer without a declared length end with the connection.
    QByteArray head = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // The exchange's own framing and connection; the body comes as it is sent.
        if (lower == "host" || lower == "connection" || lower == "accept-encoding" || lower == "content-length") {
            continue;
        }
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    head += "\r\n";
    // From here on a remote close goes to Pump, which may still find a whole answer in the socket;
    // before this it is a plain failure.
    stage_ = Stage::kHead;
    socket_->write(head);
}

// Entered from readyRead, from a queued SchedulePump and from the two handlers of a closing
// connection. The flag is cleared first, so that reads made by user slots during this run can
// queue another one.
void StreamingDownloadReply::Pump() {
    pump_scheduled_ = false;
    if (socket_ == nullptr || isFinished()) {
        return;
    }
    // Goes straight on to the body when the head is complete: body bytes that arrived with the
    // head might not be announced by another readyRead.
    if (stage_ == Stage::kHead && !ReadHead()) {
        return;
    }
    if (stage_ == Stage::kBody) {
        ReadBody();
    }
}

// Parses the head line by line and can resume at any line when more data arrives. status_ equal to
// 0 means the status line is still due.
bool StreamingDownloadReply::ReadHead() {
    while (stage_ == Stage::kHead) {
        if (!socket_->canReadLine()) {
            // Closed with the head unfinished: no more of it will come.
            if (socket_->bytesAvailable() >= kMaxLineBytes || peer_closed_) {
                Fail(peer_closed_ ? RemoteHostClosedError : ProtocolFailure,
                     peer_closed_ ? tr("Connection closed") : tr("Error parsing the answer's head"));
            }
            return false;
        }
        const QByteArray line = socket_->readLine(kMaxLineBytes + 1);
        // Not reset between interim answers, so a long run of them also counts towards the limit.
        head_bytes_ += line.size();
        if (head_bytes_ > kMaxHeadBytes) {
            Fail(ProtocolFailure, tr("Error parsing the answer's head"));
            return false;
        }
        const QByteArray text = line.trimmed();
        if (status_ == 0) {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = text.split(' ');
            bool number = false;
            // "HTTP/1.1 404 Not Found" splits into four parts: the second gives 404, and the rest
            // are joined again as "Not Found".
            const int code = parts.size() >= 2 ? parts.at(1).toInt(&number) : 0;
            if (!text.startsWith("HTTP/1.") || !number || code < 100 || code > 999) {
                Fail(ProtocolFailure, tr("Error parsing the answer's head"));
                return false;
            }
            status_ = code;
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, code);
            setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                         QString::fromLatin1(parts.size() > 2 ? parts.mid(2).join(' ') : QByteArray()));
            continue;
        }
        if (!text.isEmpty()) {
            const qsizetype colon = text.indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped rather than failing
            // the answer.
            if (colon > 0) {
                const QByteArray name = text.left(colon).trimmed();
                const QByteArray value = text.mid(colon + 1).trimmed();
                const QByteArray earlier = rawHeader(name);
                // Repeated fields are merged: "a" and then "b" give "a, b". Cookies are joined by
                // a line break instead, because a cookie's expiry date contains a comma itself.
                setRawHeader(name, earlier.isEmpty() ? value
                                                     : earlier + (name.compare("set-cookie", Qt::CaseInsensitive) == 0
                                                                      ? QByteArray("\n")
                                                                      : QByteArray(", ")) + value);
            }
            continue;
        }
        // The end of the head. An interim answer (100 Continue) is followed by the real one.
        if (status_ < 200) {
            status_ = 0;
            continue;
        }
        // True covers both a followed and a refused redirect. In either case the socket being read
        // here is gone, so parsing has to stop.
        if (IsRedirect(status_) && FollowRedirect(rawHeader("Location"))) {
            return false;
        }
        BeginBody();
    }
    // BeginBody may already have completed an answer without a body, and then there is nothing for
    // ReadBody to do.
    return stage_ == Stage::kBody;
}

// Returns false when the 3xx is itself the final answer, and true when it has been dealt with,
// whether by starting the next exchange or by failing.
bool StreamingDownloadReply::FollowRedirect(const QByteArray& location) {
    const QVariant policy = request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    const int chosen = policy.isValid() ? policy.toInt() : QNetworkRequest::NoLessSafeRedirectPolicy;
    // Without a target, or when the caller follows redirects itself, the answer is the 3xx.
    if (location.isEmpty() || chosen == QNetworkRequest::ManualRedirectPolicy) {
        return false;
    }
    const QUrl from = url();
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    const int max_redirects = request().maximumRedirectsAllowed();
    // With a maximum of 2, the third redirect fails.
    if (++redirects_ > max_redirects) {
        Fail(TooManyRedirectsError, tr("Too many redirects"));
        return true;
    }
    const bool to_plain = from.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http");
    const bool same_origin = from.scheme() == target.scheme() && from.host() == target.host() &&
                             from.port(-1) == target.port(-1);
    // Going from https to http is refused whatever automatic policy was chosen; the origin matters
    // only under the same-origin policy.
    if (to_plain || (chosen == QNetworkRequest::SameOriginRedirectPolicy && !same_origin)) {
        Fail(InsecureRedirectError, tr("Insecure redirect"));
        return true;
    }
    QPointer<StreamingDownloadReply> alive(this);
    emit redirected(target);
    // A slot of redirected() may have deleted or aborted the reply.
    if (!alive || isFinished()) {
        return true;
    }
    DropSocket();
    // The next answer's head is the reply's, not added to this one's.
    for (const QByteArray& name : rawHeaderList()) {
        // A null value removes the field. If it stayed, ReadHead would merge the next head into
        // it: Content-Length 0 and then 500 would become "0, 500", which does not parse as a
        // length.
        setRawHeader(name, QByteArray());
    }
    setUrl(target);
    Connect();
    return true;
}

void StreamingDownloadReply::BeginBody() {
    // Set before metaDataChanged is emitted, so that a slot which changes the read buffer size can
    // already queue a Pump.
    stage_ = Stage::kBody;
    const QByteArray encoding = rawHeader("Transfer-Encoding").toLower();
    bool length_ok = false;
    const qint64 length = rawHeader("Content-Length").trimmed().toLongLong(&length_ok);
    // The order matters: 204 and 304 have no body whatever their fields say, and chunked framing
    // wins over a declared length. With neither, the body runs until the connection closes and
    // total_ stays -1.
    if (status_ == 204 || status_ == 304) {
        framing_ = Framing::kNone;
    } else if (encoding.contains("chunked")) {
        framing_ = Framing::kChunked;
        chunk_part_ = ChunkPart::kSize;
    } else if (length_ok && length >= 0) {
        framing_ = Framing::kLength;
        remaining_ = length;
        total_ = length;
    } else {
        framing_ = Framing::kUntilClose;
    }
    QPointer<StreamingDownloadReply> alive(this);
    emit metaDataChanged();
    if (!alive || isFinished()) {
        return;
    }
    // Nothing more needs to arrive, so waiting for another readyRead could leave the reply
    // unfinished.
    if (framing_ == Framing::kNone || (framing_ == Framing::kLength && remaining_ == 0)) {
        Complete();
    }
}

// Takes the smallest of three amounts: with a limit of 5000, 3000 bytes in the socket and room for
// 2000, it takes 2000.
qint64 StreamingDownloadReply::TakeBody(qint64 limit) {
    const qint64 n = std::min({limit, socket_->bytesAvailable(), Room()});
    if (n <= 0) {
        return 0;
    }
    // Drops the part already read before appending, otherwise buffer_ would keep growing while the
    // user reads in small pieces.
    if (buffer_offset_ > 0) {
        buffer_.remove(0, buffer_offset_);
        buffer_offset_ = 0;
    }
    const qsizetype at = buffer_.size();
    buffer_.resize(at + n);
    const qint64 got = socket_->read(buffer_.data() + at, n);
    // Trimmed to what was really read; a failed read returns -1 and counts as nothing.
    buffer_.resize(at + std::max<qint64>(got, 0));
    return std::max<qint64>(got, 0);
}

// Moves body bytes until the answer is whole, the read buffer is full or the socket runs dry, and
// then signals once for the whole batch. When the buffer is full it simply returns, and the user's
// next read queues a Pump.
void StreamingDownloadReply::ReadBody() {
    qint64 taken = 0;
    bool done = false;
    bool starved = false;
    while (!done && Room() > 0) {
        qint64 n = 0;
        switch (framing_) {
            case Framing::kLength:
                n = TakeBody(remaining_);
                remaining_ -= n;
                done = remaining_ == 0;
                break;
            case Framing::kUntilClose:
                n = TakeBody(std::numeric_limits<qint64>::max());
                // A close alone is not the end: the socket may still hold bytes that did not fit
                // into the read buffer.
                done = peer_closed_ && socket_->bytesAvailable() == 0;
                break;
            case Framing::kChunked:
                // Chunk data is the one part not read by lines. For a 5-byte chunk followed by the
                // last one, the parts go kSize, kData, kDataEnd, kSize, kTrailer, and the empty
                // line after that ends the body.
                if (chunk_part_ == ChunkPart::kData) {
                    n = TakeBody(remaining_);
                    remaining_ -= n;
                    if (remaining_ == 0) {
                        chunk_part_ = ChunkPart::kDataEnd;
                    }
                    break;
                }
                if (!socket_->canReadLine()) {
                    if (socket_->bytesAvailable() >= kMaxLineBytes) {
                        Fail(ProtocolFailure, tr("Error parsing the chunked answer"));
                        return;
                    }
                    break;
                }
                {
                    const QByteArray line = socket_->readLine(kMaxLineBytes + 1).trimmed();
                    if (chunk_part_ == ChunkPart::kDataEnd) {
                        // The line break after a chunk's data reads as an empty line; anything
                        // else means the declared size did not match the data.
                        chunk_part_ = ChunkPart::kSize;
                        if (!line.isEmpty()) {
                            Fail(ProtocolFailure, tr("Error parsing the chunked answer"));
                            return;
                        }
                        // Skips the check below the switch: a parsed line is progress, although it
                        // adds no body bytes.
                        continue;
                    }
                    if (chunk_part_ == ChunkPart::kTrailer) {
                        // Trailer fields are read and discarded up to the empty line.
                        done = line.isEmpty();
                        continue;
                    }
                    bool ok = false;
                    const qsizetype extension = line.indexOf(';');
                    // Sizes are hexadecimal and may carry an extension, which is cut off: "1a;x=y"
                    // gives 26.
                    const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
                    if (!ok || size < 0) {
                        Fail(ProtocolFailure, tr("Error parsing the chunked answer"));
                        return;
                    }
                    remaining_ = size;
                    chunk_part_ = size == 0 ? ChunkPart::kTrailer : ChunkPart::kData;
                }
                continue;
            case Framing::kNone:
                done = true;
                break;
        }
        // The loop ran with room available, so taking nothing means the socket is empty, not that
        // the buffer is full.
        if (n == 0 && !done) {
            starved = true;  // nothing more in the socket for now
            break;
        }
        taken += n;
    }
    QPointer<StreamingDownloadReply> alive(this);
    if (taken > 0) {
        received_ += taken;
        emit readyRead();
        if (alive) {
            emit downloadProgress(received_, total_);
        }
    }
    if (!alive || isFinished()) {
        return;
    }
    if (done) {
        // starved is needed here: with a full read buffer the socket may still hold the rest, so
        // the verdict waits until the user has read.
        Complete();
    } else if (peer_closed_ && starved) {
        // The sender went away before the answer was whole: what the socket still holds (all
        // there is once it saw the close) did not complete it.
        Fail(RemoteHostClosedError, tr("Connection closed"));
    }
}

// Ends an exchange whose answer arrived whole. A status of 400 or more also sets an error, but the
// body stays readable.
void StreamingDownloadReply::Complete() {
    stage_ = Stage::kDone;
    DropSocket();
    if (status_ >= 400) {
        setError(StatusError(status_), tr("Error transferring %1 - server replied: %2")
                                           .arg(url().toString(),
                                                attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    }
    // Set before the signals go out, so that a later abort() or Fail does nothing and readData can
    // report the end.
    setFinished(true);
    QPointer<StreamingDownloadReply> alive(this);
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (error() != NoError) {
                emit errorOccurred(error());
            }
            // A slot of errorOccurred may have deleted the reply.
            if (alive) {
                emit finished();
            }
        },
        Qt::QueuedConnection);
}

// The first failure wins; later ones return at once. Signals are normally queued, so user slots
// run after the parser that called this has returned.
void StreamingDownloadReply::Fail(NetworkError code, const QString& text, bool now) {
    if (isFinished()) {
        return;
    }
    stage_ = Stage::kDone;
    DropSocket();
    setError(code, text);
    setFinished(true);
    // Cancelling closes the device to further reads; after other failures, the bytes already
    // received can still be read.
    if (code == OperationCanceledError) {
        QNetworkReply::close();
    }
    const auto report = [this, code] {
        QPointer<StreamingDownloadReply> alive(this);
        emit errorOccurred(code);
        if (alive) {
            emit finished();
        }
    };
    if (now) {
        report();
    } else {
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
    }
}

void StreamingDownloadReply::OnSocketError() {
    if (socket_ == nullptr) {
        return;
    }
    // Read before Fail, which drops the socket.
    const QAbstractSocket::SocketError error = socket_->error();
    // A sender closing its end ends an answer read until then; what the socket still holds is
    // parsed, and Pump judges whether the answer was whole.
    if (error == QAbstractSocket::RemoteHostClosedError && (stage_ == Stage::kHead || stage_ == Stage::kBody)) {
        peer_closed_ = true;
        Pump();
        return;
    }
    Fail(SocketError(error), socket_->errorString());
}

// Also covers a close that no error announced. During the head or body, Pump decides whether the
// answer was whole; a connection lost before the request was sent is a failure.
void StreamingDownloadReply::OnDisconnected() {
    peer_closed_ = true;
    if (stage_ == Stage::kHead || stage_ == Stage::kBody) {
        Pump();
    } else if (stage_ == Stage::kConnecting) {
        Fail(RemoteHostClosedError, tr("Connection closed"));
    }
}

}  // namespace Ovinet::internal
