#include "ovinet/http_request.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>

#include <algorithm>
#include <memory>

#include "ovinet/http_client.h"
#include "ovinet/http_downloader.h"
#include "ovinet/http_response.h"
#include "ovinet/internal/streaming_download_reply.h"
#include "util/regular_file.h"

namespace Ovinet {
namespace {

// What a reply kept in memory may read ahead beyond its cap.
constexpr qint64 kReplyReadMargin = 1024 * 1024;

QByteArray methodText(int operation) {
    switch (operation) {
    case HttpRequest::kHead:
        return "HEAD";
    case HttpRequest::kGet:
        return "GET";
    case HttpRequest::kPut:
        return "PUT";
    case HttpRequest::kPost:
        return "POST";
    default:
        return {};
    }
}

QString maskText(QString text, const QStringList& masks) {
    for (const QString& secret : masks) {
        if (secret.isEmpty()) {
            continue;
        }
        text.replace(secret, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
    }
    return text;
}

void setMultipartContentType(QNetworkRequest& request, const QHttpMultiPart& multi_part) {
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data;boundary=") + multi_part.boundary());
}

QHttpPart textPart(const QString& name, const QByteArray& body) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(body);
    return part;
}

// Null when a file cannot be read: an unopened part would go out as an empty body and the
// upload would look like a success.
QHttpMultiPart* buildFilesMultipart(const QMap<QString, QString>& files) {
    auto multi_part = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key() == QLatin1String("task")) {
            multi_part->append(textPart(it.key(), it.value().toUtf8()));
            continue;
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\";filename=\"%2\"")
                           .arg(it.key(), QFileInfo(it.value()).fileName()));
        // A regular file only: a FIFO would hang the client thread, a device never end.
        zerlin::RegularFile source = zerlin::RegularFile::Open(it.value());
        auto* file = new QFile(multi_part.get());
        if (!source.ok() || !file->open(source.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            qDebug().noquote() << QStringLiteral("Upload file unreadable: %1").arg(it.value());
            return nullptr;
        }
        source.Release();
        part.setBodyDevice(file);
        multi_part->append(part);
    }
    return multi_part.release();
}

QHttpMultiPart* buildFormDataMultipart(const QMap<QString, QVariant>& fields) {
    auto* multi_part = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        multi_part->append(textPart(it.key(), it.value().toString().toUtf8()));
    }
    return multi_part;
}

QByteArray payloadOf(const QVariant& body) {
    if (body.typeId() == QMetaType::QString) {
        return body.toString().toUtf8();
    }
    return body.toByteArray();
}

}  // namespace

HttpRequest::HttpRequest(HttpClient* client, int operation, const QUrl& url)
    : operation_(operation), client_(client), network_request_(url) {}

HttpRequest::~HttpRequest() = default;

QNetworkRequest& HttpRequest::networkRequest() {
    return network_request_;
}

HttpRequest& HttpRequest::header(const QString& name, const QVariant& value) {
    network_request_.setRawHeader(name.toUtf8(), value.toString().toUtf8());
    return *this;
}

HttpRequest& HttpRequest::headers(const QMap<QString, QVariant>& headers) {
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        header(it.key(), it.value());
    }
    return *this;
}

HttpRequest& HttpRequest::bodyJson(const QJsonObject& body) {
    body_kind_ = kJson;
    body_ = QJsonDocument(body).toJson(QJsonDocument::Indented);
    network_request_.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return *this;
}

HttpRequest& HttpRequest::bodyForm(const QMap<QString, QVariant>& fields) {
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        form_fields_.insert(it.key(), it.value());
    }
    // Every byte outside the unreserved set is escaped, "+" and "%" included: a form decoder
    // reads "+" as a space and "%xx" as a byte, so a value must reach it exactly as given.
    QStringList pairs;
    for (auto it = form_fields_.cbegin(); it != form_fields_.cend(); ++it) {
        pairs.append(QString::fromLatin1(it.key().toUtf8().toPercentEncoding() + '=' +
                                         it.value().toString().toUtf8().toPercentEncoding()));
    }
    body_kind_ = kForm;
    body_ = pairs.join(QLatin1Char('&'));
    network_request_.setHeader(QNetworkRequest::ContentTypeHeader,
                               QByteArray("application/x-www-form-urlencoded"));
    return *this;
}

HttpRequest& HttpRequest::bodyFiles(const QMap<QString, QString>& files) {
    QMap<QString, QString> merged;
    if (body_.metaType() == QMetaType::fromType<QMap<QString, QString>>()) {
        merged = body_.value<QMap<QString, QString>>();
    }
    merged.insert(files);
    body_kind_ = kFiles;
    body_ = QVariant::fromValue(merged);
    return *this;
}

HttpRequest& HttpRequest::bodyMultiPart(QHttpMultiPart* multi_part) {
    body_kind_ = kMultiPart;
    body_ = QVariant::fromValue(multi_part);
    return *this;
}

HttpRequest& HttpRequest::bodyFormData(const QMap<QString, QVariant>& fields) {
    body_kind_ = kFormData;
    body_ = QVariant::fromValue(fields);
    return *this;
}

HttpRequest& HttpRequest::timeoutMs(int ms) {
    timeout_ms_ = ms;
    return *this;
}

HttpRequest& HttpRequest::stallTimeoutMs(int ms) {
    stall_timeout_ms_ = ms;
    return *this;
}

HttpRequest& HttpRequest::blocking(bool blocking) {
    blocking_ = blocking;
    return *this;
}

HttpRequest& HttpRequest::retryCount(int count) {
    retry_count_ = count;
    return *this;
}

HttpRequest& HttpRequest::repeatCount(int count) {
    repeat_count_ = count;
    return *this;
}

HttpRequest& HttpRequest::credentials(const QAuthenticator& credentials) {
    credentials_ = credentials;
    return *this;
}

HttpRequest& HttpRequest::authenticationLimit(int limit) {
    authentication_limit_ = limit;
    return *this;
}

HttpRequest& HttpRequest::readBufferSize(qint64 size) {
    read_buffer_size_ = size;
    return *this;
}

qint64 HttpRequest::effectiveReadBufferSize() const {
    // Qt's network thread otherwise reads ahead into the reply without bound: a download would
    // pile up in memory faster than it reaches its file.
    if (download_) {
        return read_buffer_size_ > 0 ? read_buffer_size_ : kDownloadReadBuffer;
    }
    // A reply kept in memory is read only once it has ended, so a buffer smaller than the reply
    // would stall it until its time-out. Qt's network thread may stop short of a full buffer by
    // up to one block it has read (128 KiB); the margin keeps that stop above the cap, where the
    // size check refuses the reply.
    if (max_reply_bytes_ > 0) {
        return max_reply_bytes_ + 1 + kReplyReadMargin;
    }
    return read_buffer_size_ > 0 ? read_buffer_size_ : 0;
}

HttpRequest& HttpRequest::ignoredSslErrors(const QList<QSslError>& errors) {
    ignored_ssl_errors_ = errors;
    return *this;
}

HttpRequest& HttpRequest::downloadTo(const QString& path) {
    download_ = true;
    save_path_ = path;
    return *this;
}

HttpRequest& HttpRequest::maxReplyBytes(qint64 bytes) {
    max_reply_bytes_ = bytes;
    return *this;
}

HttpRequest& HttpRequest::maskInLog(const QString& secret) {
    log_masks_.append(secret);
    return *this;
}

HttpRequest& HttpRequest::registerHandler(int handle_type, const QString& key, const QVariant& value) {
    handlers_[handle_type].append({key, value});
    return *this;
}

HttpRequest& HttpRequest::registerCallback(int handle_type, const QVariant& callable) {
    return registerHandler(handle_type, QString::fromLatin1(callable.typeName()), callable);
}

HttpRequest& HttpRequest::onSuccess(const std::function<void(QNetworkReply*)>& callback) {
    return registerCallback(0, QVariant::fromValue(callback));
}

HttpRequest& HttpRequest::onSuccess(const std::function<void(QByteArray)>& callback) {
    return registerCallback(0, QVariant::fromValue(callback));
}

HttpRequest& HttpRequest::onFailed(const std::function<void(QNetworkReply*)>& callback) {
    return registerCallback(1, QVariant::fromValue(callback));
}

HttpRequest& HttpRequest::onFailed(const std::function<void(QByteArray)>& callback) {
    return registerCallback(1, QVariant::fromValue(callback));
}

bool HttpRequest::carriesCredentials() const {
    return network_request_.hasRawHeader("authorization") || !credentials_.user().isEmpty() ||
           std::any_of(log_masks_.cbegin(), log_masks_.cend(), [](const QString& secret) { return !secret.isEmpty(); });
}

QString HttpRequest::urlForLog() const {
    QString shown;
    QDebug(&shown).nospace() << network_request_.url();
    return maskText(shown, log_masks_);
}

QString HttpRequest::urlText() const {
    return maskText(network_request_.url().toString(), log_masks_);
}

HttpResponse* HttpRequest::exec() {
    // Qt's default configuration keeps verifying the server against the system store.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    const QList<QSslCertificate> extra_cas = HttpClient::extraCaCertificates();
    if (!extra_cas.isEmpty()) {
        tls.addCaCertificates(extra_cas);
    }
    network_request_.setSslConfiguration(tls);

    if (!download_) {
        return send(*this, nullptr);
    }
    auto* downloader = new HttpDownloader(*this);
    QPointer<HttpDownloader> downloader_alive(downloader);
    QPointer<HttpResponse> response = downloader->start();
    if (downloader_alive && !downloader_alive->parent()) {
        if (response) {
            downloader_alive->setParent(response);
        } else {
            downloader_alive->deleteLater();
        }
    }
    return response.data();
}

HttpResponse* HttpRequest::send(HttpRequest request, HttpResponse* response) {
    qDebug().noquote().nospace() << "Request Url Report：" << request.urlForLog();

    const QByteArray verb = methodText(request.operation_);
    if (verb.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Url: [%1]; Method: [%2] not support!")
                                  .arg(request.urlText(), QString::fromLatin1(verb));
        return nullptr;
    }
    if (!request.client_) {
        return nullptr;
    }

    QNetworkRequest network_request = request.network_request_;
    // Qt carries the raw headers to a redirect's target, and a 307 or 308 the body too, URL
    // tokens go wherever the target points: a request carrying a credential anywhere follows
    // only redirects that stay on its own origin.
    const QVariant policy = network_request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (request.carriesCredentials() &&
        (!policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy)) {
        network_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                     QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkReply* reply = nullptr;
    QHttpMultiPart* built = nullptr;
    switch (request.body_kind_) {
    case kMultiPart: {
        auto* multi_part = request.body_.value<QHttpMultiPart*>();
        if (!multi_part) {
            return nullptr;
        }
        setMultipartContentType(network_request, *multi_part);
        reply = request.client_->sendCustomRequest(network_request, verb, multi_part);
        if (reply) {
            multi_part->setParent(reply);
        }
        break;
    }
    case kFiles:
    case kFormData:
        built = request.body_kind_ == kFiles
                    ? buildFilesMultipart(request.body_.value<QMap<QString, QString>>())
                    : buildFormDataMultipart(request.body_.value<QMap<QString, QVariant>>());
        if (!built) {
            return nullptr;
        }
        setMultipartContentType(network_request, *built);
        reply = request.client_->sendCustomRequest(network_request, verb, built);
        if (reply) {
            built->setParent(reply);
        } else {
            delete built;
        }
        break;
    default: {
        const QByteArray payload = payloadOf(request.body_);
        const QString scheme = network_request.url().scheme().toLower();
        const QVariant redirects = network_request.attribute(QNetworkRequest::RedirectPolicyAttribute);
        // A download asking to sign in or to approve each redirect keeps Qt's reply, which does both.
        const bool plain_get = request.download_ && verb == "GET" && payload.isEmpty() &&
                               request.credentials_.user().isEmpty() &&
                               (!redirects.isValid() || redirects.toInt() != QNetworkRequest::UserVerifiedRedirectPolicy);
        if (plain_get && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            // Read on this thread within the read buffer (Qt's own reply may read a download
            // whole into memory before its read buffer size reaches the thread that reads it).
            reply = new internal::StreamingDownloadReply(network_request, request.client_);
            break;
        }
        // No payload means no body at all: no length, no content type.
        reply = payload.isEmpty() ? request.client_->sendCustomRequest(network_request, verb)
                                  : request.client_->sendCustomRequest(network_request, verb, payload);
        break;
    }
    }
    if (!reply) {
        return nullptr;
    }
    if (!request.ignored_ssl_errors_.isEmpty()) {
        reply->ignoreSslErrors(request.ignored_ssl_errors_);
    }
    reply->setReadBufferSize(request.effectiveReadBufferSize());
    request.reply_ = reply;

    // A blocking exchange may end, and its response be deleted, before bindRequest returns.
    if (response) {
        response->setParent(reply);
        QPointer<HttpResponse> alive(response);
        response->bindRequest(request);
        return alive.data();
    }
    auto* created = new HttpResponse(request, reply);
    QPointer<HttpResponse> alive(created);
    created->blockUntilFinished();
    return alive.data();
}

}  // namespace Ovinet
