#pragma once
#include <QAuthenticator>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

#include "ovinet/http_response_fwd.h"

class QHttpMultiPart;

namespace Ovinet {

class HttpClient;

/// Handlers by handle type (which response signal they bind to), each list in registration order.
using HandlerTable = QMap<int, QList<std::pair<QString, QVariant>>>;

/// A request built fluently from a client: operation, URL, headers, body, settings and callbacks.
/// A plain copyable value (the Qt containers inside are shared); everything an exchange needs is
/// copied into its response, so the value may die right after exec(). Client thread only.
class HttpRequest {
public:
    enum Operation { kHead = 1, kGet = 2, kPut = 3, kPost = 4 };
    enum BodyKind { kNoBody = 0, kJson = 2, kForm = 3, kFiles = 4, kMultiPart = 5, kFormData = 6 };
    /// Replies read into memory are JSON answers (a login with thousands of singers is a few
    /// megabytes); far more is refused.
    static constexpr qint64 kDefaultReplyLimit = 16 * 1024 * 1024;
    /// What Qt's network thread may read ahead of a download before the client thread has
    /// written it to its file.
    static constexpr qint64 kDownloadReadBuffer = 1024 * 1024;
    /// No request waits for good: without a stall time of its own, an exchange in which nothing
    /// moves for this long fails.
    static constexpr int kDefaultStallTimeoutMs = 60000;

    HttpRequest(HttpClient* client, int operation, const QUrl& url);
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = default;
    HttpRequest& operator=(const HttpRequest&) = default;

    /// The Qt request inside, for attributes and anything else Qt offers.
    QNetworkRequest& networkRequest();

    HttpRequest& header(const QString& name, const QVariant& value);
    HttpRequest& headers(const QMap<QString, QVariant>& headers);
    HttpRequest& bodyJson(const QJsonObject& body);
    /// Fields accumulate over calls; a repeated name keeps its last value; sent in key order.
    HttpRequest& bodyForm(const QMap<QString, QVariant>& fields);
    /// Part name to file path; the part "task" carries its value as text. When a file is not a
    /// readable regular file nothing is sent: exec() returns null.
    HttpRequest& bodyFiles(const QMap<QString, QString>& files);
    /// Sends the caller's multipart, which then belongs to the reply.
    HttpRequest& bodyMultiPart(QHttpMultiPart* multi_part);
    HttpRequest& bodyFormData(const QMap<QString, QVariant>& fields);

    /// The whole exchange may take this long; then it is cancelled and fails. 0 or less: no limit.
    HttpRequest& timeoutMs(int ms);
    /// The exchange is cancelled and fails once no byte has moved either way (the answer's headers
    /// included) for this long: a server that stalls, before or in the middle of its answer, ends
    /// the request. kDefaultStallTimeoutMs unless given; 0 or less: none.
    HttpRequest& stallTimeoutMs(int ms);
    HttpRequest& blocking(bool blocking);
    HttpRequest& retryCount(int count);
    HttpRequest& repeatCount(int count);
    HttpRequest& credentials(const QAuthenticator& credentials);
    /// How many challenges get the stored credentials; negative = no limit.
    HttpRequest& authenticationLimit(int limit);
    /// Read-ahead of a download (kDownloadReadBuffer when not given). A reply kept in memory
    /// always reads ahead a little more than its cap, enough for the size check to see it.
    HttpRequest& readBufferSize(qint64 size);
    HttpRequest& ignoredSslErrors(const QList<QSslError>& errors);
    /// Downloads into `path`; an empty path takes the name from the URL.
    HttpRequest& downloadTo(const QString& path);
    /// Largest reply body kept in memory (downloads go to their file and are not counted); a
    /// larger reply fails. 0 or less: no limit.
    HttpRequest& maxReplyBytes(qint64 bytes);
    /// A secret the request carries (a token in its URL or body): shown as "***" in the request
    /// log line, and the request follows no redirect to another origin. Empty text is no secret.
    HttpRequest& maskInLog(const QString& secret);

    /// `key`: the type name of a std::function held in `value`, or a slot or signal text with
    /// its code character ("1onHead(QMap<QString,QString>)") with `value` holding the receiver.
    HttpRequest& registerHandler(int handle_type, const QString& key, const QVariant& value);
    HttpRequest& registerCallback(int handle_type, const QVariant& callable);
    HttpRequest& onSuccess(const std::function<void(QNetworkReply*)>& callback);
    /// Receives the whole reply body.
    HttpRequest& onSuccess(const std::function<void(QByteArray)>& callback);
    HttpRequest& onFailed(const std::function<void(QNetworkReply*)>& callback);
    /// Receives the error text, not the body.
    HttpRequest& onFailed(const std::function<void(QByteArray)>& callback);

    /// Sends and returns the response that follows the exchange (it deletes itself with its
    /// reply), or null when nothing could be sent. A blocking request returns after its exchange
    /// has ended; its response is then already on its way out (null once it is gone).
    HttpResponse* exec();
    /// Sends `request` once; the given response (or a new one) follows the reply.
    static HttpResponse* send(HttpRequest request, HttpResponse* response);

    // Read access for the response and the downloader.
    int operation() const { return operation_; }
    HttpClient* client() const { return client_; }
    QNetworkReply* reply() const { return reply_; }
    const QNetworkRequest& qtRequest() const { return network_request_; }
    int bodyKind() const { return body_kind_; }
    const QVariant& body() const { return body_; }
    int timeout() const { return timeout_ms_; }
    int stallTimeout() const { return stall_timeout_ms_; }
    bool isBlocking() const { return blocking_; }
    int retries() const { return retry_count_; }
    bool isRetry() const { return retried_; }
    int repeats() const { return repeat_count_; }
    const QAuthenticator& storedCredentials() const { return credentials_; }
    int authLimit() const { return authentication_limit_; }
    bool isDownload() const { return download_; }
    qint64 replyLimit() const { return max_reply_bytes_; }
    /// The read buffer the reply gets.
    qint64 effectiveReadBufferSize() const;
    const QString& savePath() const { return save_path_; }
    const HandlerTable& handlers() const { return handlers_; }
    /// An "authorization" header, stored credentials or a secret given to maskInLog.
    bool carriesCredentials() const;
    /// The URL as the log line shows it, masked parts replaced by "***".
    QString urlForLog() const;
    /// The URL's text, masked parts replaced by "***".
    QString urlText() const;

private:
    friend class HttpResponse;
    friend class HttpDownloader;

    int operation_ = 0;
    HttpClient* client_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QNetworkRequest network_request_;
    int body_kind_ = kNoBody;
    QVariant body_ = QByteArray();
    int timeout_ms_ = -1;
    int stall_timeout_ms_ = kDefaultStallTimeoutMs;
    bool blocking_ = false;
    int retry_count_ = 0;
    bool retried_ = false;
    int repeat_count_ = 1;
    QAuthenticator credentials_;
    int authentication_limit_ = 1;
    qint64 read_buffer_size_ = -1;
    QList<QSslError> ignored_ssl_errors_;
    bool download_ = false;
    QString save_path_;
    qint64 bytes_received_ = 0;
    qint64 bytes_expected_ = 0;
    qint64 max_reply_bytes_ = kDefaultReplyLimit;
    HandlerTable handlers_;
    QMap<QString, QVariant> form_fields_;
    QStringList log_masks_;
};

}  // namespace Ovinet
