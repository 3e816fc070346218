/*
 * Turns the signals of a QNetworkReply into those of HttpResponse and carries out the request's
 * settings around them: time limits, retries, repeats, credentials, size limits and download
 * files. attach() connects the reply and binds the handler table to the response's own signals by
 * number. A clean end goes through onFinished() and a network error through onError(); a further
 * try or repeat runs a fresh copy of the request from nextExchange(). The stored error texts must
 * be set before the reply is aborted, because abort() runs onError() before it returns. Handlers
 * run inside the emissions and may delete the response, hence the QPointer checks.
 */
#include "ovinet/http_response.h"

#include <QAuthenticator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include "ovinet/http_client.h"
#include "ovinet/internal/callable_types.h"

namespace Ovinet {
namespace {

// Tells whether a key can be a slot or signal text as Qt's SLOT() and SIGNAL() macros write it,
// with a leading digit. Just the low two bits of the distance from '0' count: '1' gives 1 and
// passes, '3' gives 3 and is refused. The empty test comes first because at(0) needs a character.
bool isMethodCode(const QString& key) {
    if (key.isEmpty()) {
        return false;
    }
    const int code = (key.at(0).unicode() - '0') & 3;
    return code == 0 || code == 1 || code == 2;
}

/// Binds one handler to one signal overload; true when a connection was made.
template <typename... Args>
bool bindOverload(HttpResponse* response, void (HttpResponse::*signal)(Args...), const QString& key,
                  const QVariant& value) {
    using Callable = internal::Callback<Args...>;
    // The key names the argument list the callable was stored with, so a match is what makes
    // value<Callable>() below unpack the right type. For the other overloads of the same signal
    // the key differs and the call falls through to the text check.
    if (key == internal::CallbackKey<Args...>()) {
        const Callable callable = value.value<Callable>();
        // An empty callable would throw on the first emission: it binds nothing.
        if (!callable) {
            return false;
        }
        // The response is also the context object, so the connection ends with it. Being direct,
        // the callable runs inside the emission, and whatever it deletes is gone when emit
        // returns.
        return bool(QObject::connect(response, signal, response, callable, Qt::DirectConnection));
    }
    if (!isMethodCode(key)) {
        return false;
    }
    // For a slot text the variant holds the receiver. One that holds no QObject pointer gives null
    // here and nothing is bound.
    QObject* receiver = value.value<QObject*>();
    if (!receiver) {
        return false;
    }
    // Qt writes qint64 as qlonglong; callers write slot texts with qint64.
    QByteArray signal_text =
        QByteArray("2") + QMetaMethod::fromSignal(signal).methodSignature().replace("qlonglong", "qint64");
    // The comparison below works on text, so spaces and const references in the key have to be
    // normalized first: "1done( const QString & )" becomes "1done(QString)".
    const QByteArray method_text = QMetaObject::normalizedSignature(key.toUtf8().constData());
    // Checked beforehand because handlers are offered to each overload in turn, and connect()
    // would print a warning for every one that does not fit. A slot may take fewer arguments than
    // the signal sends.
    if (!QMetaObject::checkConnectArgs(signal_text.constData(), method_text.constData())) {
        return false;
    }
    // Unlike the callables above, a receiver living in another thread gets the call queued in its
    // own event loop.
    return bool(QObject::connect(response, signal_text.constData(), receiver, method_text.constData(),
                                 Qt::AutoConnection));
}

using RawHeaders = QList<QNetworkReply::RawHeaderPair>;
using HeaderMap = QMap<QString, QString>;

/// Tries a handler against every overload of its handle type's signal.
void bindHandler(HttpResponse* r, int handle_type, const QString& key, const QVariant& value) {
    using R = HttpResponse;
    // These numbers are the keys of the request's handler table, so they cannot be reordered
    // freely; announceDownloadFileName() relies on 20 as well. A signal with several overloads
    // lists each one, since only the key tells which of them the handler wants. An unknown number
    // binds nothing.
    switch (handle_type) {
    case 0:
        bindOverload(r, qOverload<QNetworkReply*>(&R::finished), key, value);
        bindOverload(r, qOverload<>(&R::finished), key, value);
        bindOverload(r, qOverload<QByteArray>(&R::finished), key, value);
        bindOverload(r, qOverload<QVariantMap>(&R::finished), key, value);
        break;
    case 1:
        bindOverload(r, qOverload<>(&R::error), key, value);
        bindOverload(r, qOverload<QByteArray>(&R::error), key, value);
        bindOverload(r, qOverload<QNetworkReply::NetworkError>(&R::error), key, value);
        bindOverload(r, qOverload<QNetworkReply*>(&R::error), key, value);
        break;
    case 2:
        bindOverload(r, &R::downloadProgress, key, value);
        break;
    case 3:
        bindOverload(r, &R::uploadProgress, key, value);
        break;
    case 4:
        bindOverload(r, qOverload<QNetworkReply*>(&R::timeout), key, value);
        bindOverload(r, qOverload<>(&R::timeout), key, value);
        break;
    case 5:
        bindOverload(r, &R::readyRead, key, value);
        break;
    case 6:
        bindOverload(r, qOverload<>(&R::downloadFileFinished), key, value);
        bindOverload(r, qOverload<QString>(&R::downloadFileFinished), key, value);
        break;
    case 7:
        bindOverload(r, qOverload<>(&R::downloadFileError), key, value);
        bindOverload(r, qOverload<QString>(&R::downloadFileError), key, value);
        break;
    case 8:
        bindOverload(r, &R::encrypted, key, value);
        break;
    case 9:
        bindOverload(r, &R::metaDataChanged, key, value);
        break;
    case 10:
        bindOverload(r, &R::preSharedKeyAuthenticationRequired, key, value);
        break;
    case 11:
        bindOverload(r, &R::redirectAllowed, key, value);
        break;
    case 12:
        bindOverload(r, &R::redirected, key, value);
        break;
    case 13:
        bindOverload(r, &R::sslErrors, key, value);
        break;
    case 14:
        bindOverload(r, &R::retried, key, value);
        break;
    case 15:
        bindOverload(r, &R::repeated, key, value);
        break;
    case 16:
        bindOverload(r, &R::authenticationRequired, key, value);
        break;
    case 17:
        bindOverload(r, qOverload<>(&R::authenticationRequireFailed), key, value);
        bindOverload(r, qOverload<QNetworkReply*>(&R::authenticationRequireFailed), key, value);
        break;
    case 18:
        bindOverload(r, qOverload<RawHeaders>(&R::head), key, value);
        bindOverload(r, qOverload<HeaderMap>(&R::head), key, value);
        break;
    case 19:
        bindOverload(r, &R::downloadFileProgress, key, value);
        break;
    case 20:
        bindOverload(r, &R::downloadFileNameChanged, key, value);
        break;
    default:
        break;
    }
}

// Reads what the reply holds now into `into`, reusing its allocation: readAll() grows a new array
// 16 KB at a time, and every growth copied what it had read so far (most of a download's time
// under a sanitizer).
void takeAvailable(QIODevice* device, QByteArray& into) {
    // The old content of `into` is overwritten, not appended to. If 50000 bytes are announced and
    // read() delivers 48000, the array is cut back to 48000 below; a failed read returns -1 and
    // leaves it empty.
    into.resize(device->bytesAvailable());
    const qint64 got = device->read(into.data(), into.size());
    into.resize(std::max<qint64>(got, 0));
    const QByteArray rest = device->readAll();   // whatever the count left out
    if (!rest.isEmpty()) {
        into += rest;
    }
}

}  // namespace

// The parent decides the lifetime of the response. The retry budget is taken once from the request
// and is then counted down in onError().
HttpResponse::HttpResponse(const HttpRequest& request, QObject* parent)
    : QObject(parent), request_(request), retry_budget_(request.retries()) {
    request_.reply_ = nullptr;   // so that attach() takes the reply as a new one
    attach(request);
}

// Destroying the response in mid-download destroys download_file_ too, and a QSaveFile that was
// not committed discards its temporary file.
HttpResponse::~HttpResponse() = default;

QNetworkReply* HttpResponse::reply() const {
    return request_.reply_;
}

// blockUntilFinished() has to stay the last step: the response may have been deleted while its
// loop ran, so no member may be touched afterwards.
void HttpResponse::bindRequest(const HttpRequest& request) {
    attach(request);
    blockUntilFinished();
}

void HttpResponse::attach(const HttpRequest& request) {
    // Armed once: a download's response is bound first without, then with its reply, and the
    // limit covers the whole exchange from the first binding.
    if (request.timeout() > 0 && !timeout_armed_) {
        timeout_armed_ = true;
        new HttpResponseTimeout(this);
        // With `this` as context the shot is dropped if the response goes first. There is no need
        // to cancel it when the reply ends, since cancelForTime() ignores a reply that is no
        // longer running.
        QTimer::singleShot(request.timeout(), this, &HttpResponse::onTimeout);
    }
    QNetworkReply* const previous = request_.reply_;
    // Binding the same reply again just refreshes the settings. Connecting it a second time would
    // run each slot and handler twice per signal.
    if (request.reply() && request.reply() != previous) {
        connectReply(request.reply(), request.client());
        bindHandlers(request.handlers());
        if (request.stallTimeout() > 0) {
            if (!stall_timer_) {
                stall_timer_ = new QTimer(this);
                // Single shot, so one silence cancels once; noteProgress() starts it again while
                // data moves.
                stall_timer_->setSingleShot(true);
                connect(stall_timer_, &QTimer::timeout, this, &HttpResponse::onStalled);
            }
            stall_timer_->start(request.stallTimeout());
        }
    }
    // Stored only after the comparison with `previous`, and before replyChanged goes out, so that
    // a receiver calling reply() already gets the new one.
    request_ = request;
    if (request_.reply_ != previous) {
        emit replyChanged(request_.reply_);
    }
}

void HttpResponse::blockUntilFinished() {
    QNetworkReply* const reply = request_.reply_;
    // A reply that has already finished will not emit finished() again, and the loop below would
    // wait for it forever.
    if (!request_.isBlocking() || !reply || reply->isFinished()) {
        return;
    }
    // On the stack, not under the reply: the reply (and this response) may be deleted while the
    // loop still runs, and a loop must not be deleted from inside its own exec().
    HttpBlocker blocker;
    connect(reply, &QNetworkReply::finished, &blocker, &QEventLoop::quit);
    // Covers a handler that deletes the reply before it finishes; without this connection nothing
    // would end the loop.
    connect(reply, &QObject::destroyed, &blocker, &QEventLoop::quit);
    blocker.exec();
}

// Qt calls the slots of one signal in the order they were connected, and several lines here depend
// on it. For readyRead, onReadOnceReplyHeader() must open the download file before onReadyRead()
// wants to write to it. For finished, the body is handled before onHandleHead(), so an answer
// without a body delivers its headers after the finished signals.
void HttpResponse::connectReply(QNetworkReply* reply, HttpClient* client) {
    connect(reply, &QNetworkReply::finished, this, &HttpResponse::onFinished);
    connect(reply, &QNetworkReply::finished, this, &HttpResponse::onHandleHead);
    connect(reply, &QNetworkReply::errorOccurred, this, &HttpResponse::onError);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpResponse::onDownloadProgress);
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpResponse::onUploadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &HttpResponse::onReadOnceReplyHeader);
    connect(reply, &QNetworkReply::readyRead, this, &HttpResponse::onReadyRead);
    connect(reply, &QNetworkReply::readyRead, this, &HttpResponse::onHandleHead);
    connect(reply, &QNetworkReply::encrypted, this, &HttpResponse::onEncrypted);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpResponse::onMetaDataChanged);
    connect(reply, &QNetworkReply::redirected, this, &HttpResponse::onRedirected);
    connect(reply, &QNetworkReply::sslErrors, this, &HttpResponse::onSslErrors);
    connect(reply, &QNetworkReply::redirectAllowed, this, &HttpResponse::onRedirectAllowed);
    connect(reply, &QNetworkReply::preSharedKeyAuthenticationRequired, this,
            &HttpResponse::onPreSharedKeyAuthenticationRequired);
    // The manager, not the reply, emits this signal, and it does so for all its replies;
    // onAuthenticationRequired() picks out its own. Without a client no credentials are supplied
    // from here.
    if (client) {
        connect(client, &QNetworkAccessManager::authenticationRequired, this,
                &HttpResponse::onAuthenticationRequired);
    }
}

// Each table entry maps a signal number to a list of key and value pairs, so several handlers can
// be bound to one signal.
void HttpResponse::bindHandlers(const HandlerTable& table) {
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const auto& [key, value] : it.value()) {
            bindHandler(this, it.key(), key, value);
        }
    }
}

// Works on a copy of request_, so what the current exchange changed there, such as the lowered
// repeat_count_, carries over. The old reply is removed from the copy because it belongs to the
// exchange that is ending.
HttpRequest HttpResponse::nextExchange() const {
    HttpRequest next = request_;
    next.reply_ = nullptr;
    next.bytes_received_ = 0;   // a new exchange writes its file from the start
    return next;
}

void HttpResponse::onFinished() {
    QNetworkReply* const reply = request_.reply_;
    if (stall_timer_) {
        stall_timer_->stop();
    }
    // Qt emits errorOccurred before finished, so onError() has dealt with a failed reply by now;
    // going on would report it twice.
    if (!reply || reply->error() != QNetworkReply::NoError) {
        return;
    }
    if (request_.isDownload() && file_error_.isEmpty() && limit_error_.isEmpty()) {
        if (!isSuccessStatus(reply)) {
            // An answer that is not the file (a redirect left unfollowed...): the target stays.
            download_file_.reset();
            reportFailure(QNetworkReply::UnknownContentError,
                          QStringLiteral("HTTP status %1")
                              .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
            return;
        }
        // An empty body still makes the (empty) file.
        if (!download_file_) {
            // Reached when no readyRead came to open the file. A failure to open sets file_error_
            // and leaves download_file_ null, which skips the write and leads to the failure
            // report below.
            openDownloadFile();
        }
        if (download_file_) {
            takeAvailable(reply, download_chunk_);
            const QByteArray& rest = download_chunk_;
            // The last bytes must be in the file before the commit. The reply has finished here,
            // so failDownloadFile() has nothing to abort and merely records the error for the
            // check that follows.
            if (download_file_->write(rest) != rest.size() || !commitDownloadFile()) {
                failDownloadFile(
                    QStringLiteral("Url: %1 %2 Write failed!").arg(request_.urlText(), request_.savePath()));
            }
        }
    }
    if (!file_error_.isEmpty() || !limit_error_.isEmpty()) {
        // The reply ended before the abort could take: still a failure, never a success.
        reportFailure(QNetworkReply::OperationCanceledError, file_error_.isEmpty() ? limit_error_ : file_error_);
        return;
    }
    QPointer<HttpResponse> alive(this);
    // The retried signal goes out when a retry has ended, not when it starts; reportFailure() does
    // the same for one that failed.
    if (request_.isRetry()) {
        emit retried();
    }
    if (download_file_) {
        download_file_.reset();
        emit downloadFileFinished();
        if (alive) {
            emit downloadFileFinished(request_.savePath());
        }
    }
    bool handed_over = false;
    // Comes before the body is read, so this receiver gets the reply with its data still inside.
    // If it reads the body at once, the byte array and map overloads below carry nothing. A
    // download's body has already gone to the file.
    if (alive && hasReceiver(qOverload<QNetworkReply*>(&HttpResponse::finished))) {
        handed_over = true;
        emit finished(reply);
    }
    // Reading drains the reply, so it is done only if one of these overloads has a receiver. The
    // body is read once and shared between the byte array and the JSON map.
    if (alive && (hasReceiver(qOverload<>(&HttpResponse::finished)) ||
                  hasReceiver(qOverload<QByteArray>(&HttpResponse::finished)) ||
                  hasReceiver(qOverload<QVariantMap>(&HttpResponse::finished)))) {
        const QByteArray data = reply->readAll();
        emit finished();
        emit finished(data);
        emit finished(QJsonDocument::fromJson(data).object().toVariantMap());
    }
    if (!alive) {
        return;
    }
    repeatStep();
    // Nobody took the reply over, so it is released here. It has to be deleteLater(), because this
    // code runs inside a signal of that reply.
    if (alive && !handed_over) {
        reply->deleteLater();
    }
}

void HttpResponse::onError(QNetworkReply::NetworkError code) {
    QNetworkReply* const reply = request_.reply_;
    if (stall_timer_) {
        stall_timer_->stop();
    }
    // The old value decides and the lowered one is passed on. With a budget of 2, the first error
    // sees 2, leaves 1 and sends the next request off with a retry_count_ of 1. With 0 the failure
    // is reported straight away.
    const int budget = retry_budget_--;
    // A file that cannot be written stays so: only network failures are retried.
    if (budget >= 1 && file_error_.isEmpty() && limit_error_.isEmpty()) {
        // An exchange stopped by its time-out or stall time comes through here as well, since
        // time_error_ is not part of the condition. This response emits no error signals for a
        // retried failure.
        HttpRequest again = nextExchange();
        again.retry_count_ = retry_budget_;
        again.retried_ = true;
        again.exec();
        if (reply) {
            reply->deleteLater();
        }
        return;
    }
    QString text = reply ? reply->errorString() : QString();
    if (text.isEmpty()) {
        text = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code));
    }
    // The later assignment wins: a file error outranks a size error, which outranks a time error,
    // and any of them replaces Qt's own text, which after an abort would only say that the
    // operation was canceled.
    if (!time_error_.isEmpty()) {
        text = time_error_;
    }
    if (!limit_error_.isEmpty()) {
        text = limit_error_;
    }
    if (!file_error_.isEmpty()) {
        text = file_error_;
    }
    reportFailure(code, text);
}

// Common end of a failed exchange, reached from onError() and, for replies that Qt itself counts
// as successful, from onFinished(). The order is retried, file errors, error signals, then the
// repeat step.
void HttpResponse::reportFailure(QNetworkReply::NetworkError code, const QString& text) {
    QNetworkReply* const reply = request_.reply_;
    QPointer<HttpResponse> alive(this);
    if (request_.isRetry()) {
        emit retried();
    }
    if (request_.isDownload()) {
        download_file_.reset();   // the temporary file goes; the target stays as it was
        // A file error has been reported already, once.
        if (alive && file_error_.isEmpty()) {
            const QString message =
                QStringLiteral("Url: %1 file: %2 error: %3").arg(request_.urlText(), request_.savePath(), text);
            emit downloadFileError();
            emit downloadFileError(message);
        }
    }
    bool handed_over = false;
    if (alive && hasReceiver(qOverload<QNetworkReply*>(&HttpResponse::error))) {
        // The receiver of this overload becomes the owner of the reply, so the deleteLater() at
        // the end is left out.
        handed_over = true;
        emit error(reply);
    }
    if (alive) {
        emit error();
        emit error(code);
        emit error(text.toLocal8Bit());
    }
    if (!alive) {
        return;
    }
    // A failed exchange uses up one repeat just as a successful one does.
    repeatStep();
    if (alive && !handed_over && reply) {
        reply->deleteLater();
    }
}

// Counts the exchange that has just ended. Starting from 3, the first two calls leave 2 and 1 and
// start another exchange, and the third leaves 0 and emits repeated. A count of 1 or less emits it
// after the first exchange.
void HttpResponse::repeatStep() {
    request_.repeat_count_ -= 1;
    if (request_.repeat_count_ <= 0) {
        emit repeated();
        return;
    }
    nextExchange().exec();
}

void HttpResponse::onDownloadProgress(qint64 received, qint64 total) {
    noteProgress();
    emit downloadProgress(received, total);
}

void HttpResponse::onUploadProgress(qint64 sent, qint64 total) {
    noteProgress();
    emit uploadProgress(sent, total);
}

void HttpResponse::onTimeout() {
    // The setting is in milliseconds and the text in seconds: 1500 gives "1.5 s".
    cancelForTime(QStringLiteral("No answer within %1 s").arg(request_.timeout() / 1000.0));
}

void HttpResponse::onStalled() {
    cancelForTime(QStringLiteral("No data for %1 s").arg(request_.stallTimeout() / 1000.0));
}

void HttpResponse::noteProgress() {
    // Only a running timer is restarted, with the interval it already has. Once onFinished(),
    // onError() or cancelForTime() has stopped it, late progress signals must not arm it again.
    if (stall_timer_ && stall_timer_->isActive()) {
        stall_timer_->start();
    }
}

void HttpResponse::cancelForTime(const QString& text) {
    QNetworkReply* const reply = request_.reply_;
    // The time-out shot can arrive after the reply has ended; a finished exchange stays as it is.
    if (!reply || !reply->isRunning()) {
        return;
    }
    if (stall_timer_) {
        stall_timer_->stop();
    }
    // Set before abort(), as onError() reads it during that call.
    time_error_ = text;
    QPointer<HttpResponse> alive(this);
    QPointer<QNetworkReply> reply_alive(reply);
    // Qt reports the cancellation at once, so the failure handling runs before the signals below.
    reply->abort();
    // The error handlers have run by now and may have deleted the response or the reply. If both
    // are still there, the timeout signals follow the error signals.
    if (!alive || !reply_alive) {
        return;
    }
    bool handed_over = false;
    if (hasReceiver(qOverload<QNetworkReply*>(&HttpResponse::timeout))) {
        handed_over = true;
        emit timeout(reply);
    }
    if (alive && hasReceiver(qOverload<>(&HttpResponse::timeout))) {
        emit timeout();
    }
    if (!handed_over && reply_alive) {
        reply->deleteLater();
    }
}

void HttpResponse::onReadyRead() {
    QNetworkReply* const reply = request_.reply_;
    if (!reply) {
        return;
    }
    // Arriving bytes count as movement even if the limits below then refuse them.
    noteProgress();
    QPointer<HttpResponse> alive(this);
    if (!withinLimits(reply)) {
        return;
    }
    if (request_.isDownload() && file_error_.isEmpty() && limit_error_.isEmpty()) {
        if (download_file_) {
            takeAvailable(reply, download_chunk_);
            const QByteArray& data = download_chunk_;
            // Compressed answers declare the compressed length: only a plain one is a bound.
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            // Tested before writing, so surplus bytes never reach the file: with 1000 declared,
            // 900 written and 200 just read, 1100 exceeds 1000 and the exchange is aborted.
            if (declared.isValid() && !reply->hasRawHeader("Content-Encoding") &&
                request_.bytes_received_ + data.size() > declared.toLongLong()) {
                abortWith(QStringLiteral("More data than the declared %1 bytes").arg(declared.toLongLong()));
                return;
            }
            if (download_file_->write(data) != data.size()) {
                failDownloadFile(
                    QStringLiteral("Url: %1 %2 Write failed!").arg(request_.urlText(), request_.savePath()));
            } else {
                // Counts bytes handed to the file successfully, which is also the sum the length
                // check above starts from next time.
                request_.bytes_received_ += data.size();
                emit downloadFileProgress(request_.bytes_received_, request_.bytes_expected_);
            }
        } else if (!isSuccessStatus(reply)) {
            reply->readAll();   // an error page is neither the file nor kept
        }
    }
    if (alive) {
        // For a download the data has been taken out of the reply by this point; otherwise it is
        // still there for the receiver to read.
        emit readyRead(reply);
    }
}

void HttpResponse::onReadOnceReplyHeader() {
    QNetworkReply* const reply = request_.reply_;
    if (reply) {
        // Runs for the first readyRead only. The status and headers are known once body data
        // arrives, so the decision to open a file can be made here for good.
        disconnect(reply, &QNetworkReply::readyRead, this, &HttpResponse::onReadOnceReplyHeader);
    }
    // Only a success answer is the file; an error page never reaches the disk.
    if (!request_.isDownload() || !reply || !isSuccessStatus(reply) || download_file_) {
        return;
    }
    openDownloadFile();
}

bool HttpResponse::openDownloadFile() {
    // Written beside the target and put in its place on a complete success only: a failed or
    // cancelled download leaves an existing file exactly as it was.
    // A device (or a pipe) is written directly: a temporary file renamed over it would replace
    // the node itself.
    const QFileInfo target(request_.savePath());
    // Something like /dev/null exists but is neither file nor directory and gets a plain QFile. A
    // missing target, a regular file or a directory goes to QSaveFile, which refuses to open a
    // directory and so ends in the error below.
    if (target.exists() && !target.isFile() && !target.isDir()) {
        download_file_ = std::make_unique<QFile>(request_.savePath());
    } else {
        download_file_ = std::make_unique<QSaveFile>(request_.savePath());
    }
    // Unbuffered: a failed write shows at once.
    if (request_.savePath().isEmpty() || !download_file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        download_file_.reset();
        failDownloadFile(QStringLiteral("Url: %1 %2 Non-Writable").arg(request_.urlText(), request_.savePath()));
        return false;
    }
    return true;
}

bool HttpResponse::commitDownloadFile() {
    // The cast tells the two kinds of file apart. commit() renames the temporary file over the
    // target and returns false if an earlier write failed; a plain QFile has nothing to rename, so
    // closing it and looking at its error state must do.
    if (auto* save_file = qobject_cast<QSaveFile*>(download_file_.get())) {
        return save_file->commit();
    }
    download_file_->close();
    return download_file_->error() == QFileDevice::NoError;
}

bool HttpResponse::isSuccessStatus(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

// Applies to replies held in memory; downloads are exempt, and a limit of 0 or less means none.
// With a limit of 1000, a declared length of 5000 is stopped at the first data, while exactly 1000
// passes. bytesAvailable() catches a reply that declares no length or too small a one, but counts
// only bytes not yet read.
bool HttpResponse::withinLimits(QNetworkReply* reply) {
    if (!limit_error_.isEmpty()) {
        return false;
    }
    const qint64 limit = request_.replyLimit();
    if (request_.isDownload() || limit <= 0) {
        return true;
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((declared.isValid() && declared.toLongLong() > limit) || reply->bytesAvailable() > limit) {
        abortWith(QStringLiteral("Reply larger than %1 bytes").arg(limit));
        return false;
    }
    return true;
}

void HttpResponse::abortWith(const QString& text) {
    if (!limit_error_.isEmpty()) {
        return;
    }
    // Has to be in place before abort(), since onError() checks it there to skip the retry and
    // choose the text. If the reply is no longer running, onFinished() finds it and reports the
    // failure.
    limit_error_ = text;
    if (request_.reply_ && request_.reply_->isRunning()) {
        request_.reply_->abort();
    }
}

void HttpResponse::failDownloadFile(const QString& message) {
    if (!file_error_.isEmpty()) {
        return;
    }
    // Recorded before the signals go out: it makes later calls return at once, keeps
    // reportFailure() from sending the file error again and stops onError() from retrying.
    file_error_ = message;
    download_file_.reset();
    QPointer<HttpResponse> alive(this);
    emit downloadFileError();
    emit downloadFileError(message);
    // The abort ends the exchange through the failure handling, which reports `message`.
    if (alive && request_.reply_ && request_.reply_->isRunning()) {
        request_.reply_->abort();
    }
}

// Uses a short-lived response as the sender of a single signal. Without a reply and with the
// time-out switched off, its constructor connects and arms nothing. Just the handlers under 20 are
// bound; if the request has none, value(20) gives an empty list and the signal reaches nobody.
void HttpResponse::announceDownloadFileName(const HttpRequest& request, const QString& name) {
    HttpRequest announcing = request;
    announcing.reply_ = nullptr;
    announcing.timeout_ms_ = -1;
    HttpResponse announcer(announcing);
    HandlerTable name_handlers;
    name_handlers.insert(20, request.handlers().value(20));
    announcer.bindHandlers(name_handlers);
    emit announcer.downloadFileNameChanged(name);
}

void HttpResponse::onEncrypted() {
    emit encrypted();
}

void HttpResponse::onMetaDataChanged() {
    // Headers count as movement for the stall time, as does a redirect in onRedirected().
    noteProgress();
    emit metaDataChanged();
}

void HttpResponse::onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator) {
    emit preSharedKeyAuthenticationRequired(authenticator);
}

void HttpResponse::onRedirectAllowed() {
    emit redirectAllowed();
}

void HttpResponse::onRedirected(const QUrl& url) {
    noteProgress();
    emit redirected(url);
}

void HttpResponse::onSslErrors(const QList<QSslError>& errors) {
    // Passing the errors on does not accept them: unless ignoreSslErrors() is called on the reply,
    // Qt ends it with an error.
    emit sslErrors(errors);
}

void HttpResponse::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator) {
    if (!reply || reply != request_.reply_) {
        return;
    }
    ++auth_attempts_;
    QPointer<HttpResponse> alive(this);
    // Being asked a second time means that the first credentials were refused.
    if (auth_attempts_ >= 2) {
        emit authenticationRequireFailed();
        emit authenticationRequireFailed(reply);
    }
    if (!alive) {
        return;
    }
    const int limit = request_.authLimit();
    // A negative limit means no limit. With 1, the first request for credentials is answered; the
    // second emits the failure signals above and is then left unanswered. With 0 not even the
    // first is answered.
    if (limit >= 0 && auth_attempts_ > limit) {
        return;   // Qt then fails the reply with its authentication error
    }
    const QAuthenticator& stored = request_.storedCredentials();
    // Stored credentials take precedence; the authenticationRequired handlers are asked only if
    // there are none, and fill in the authenticator themselves.
    if (stored.isNull()) {
        emit authenticationRequired(authenticator);
    } else {
        authenticator->setUser(stored.user());
        authenticator->setPassword(stored.password());
    }
}

void HttpResponse::onHandleHead() {
    // Called for each readyRead and again at finished; the flag lets only the first call through,
    // and it is set even if no one listens.
    if (head_delivered_) {
        return;
    }
    head_delivered_ = true;
    QNetworkReply* const reply = request_.reply_;
    if (!reply || !(hasReceiver(qOverload<RawHeaders>(&HttpResponse::head)) ||
                    hasReceiver(qOverload<HeaderMap>(&HttpResponse::head)))) {
        return;
    }
    const RawHeaders pairs = reply->rawHeaderPairs();
    HeaderMap map;
    for (const auto& [name, value] : pairs) {
        // The map is sorted by name and keeps the last value if a name occurs twice; the pair list
        // keeps the order and every entry.
        map.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    QPointer<HttpResponse> alive(this);
    emit head(pairs);
    if (alive) {
        emit head(map);
    }
}

}  // namespace Ovinet
