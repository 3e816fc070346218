#pragma once
#include <QByteArray>
#include <QEventLoop>
#include <QSaveFile>
#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

#include "ovinet/http_request.h"
#include "ovinet/http_response_fwd.h"

class QAuthenticator;
class QSslPreSharedKeyAuthenticator;
class QTimer;

namespace Ovinet {

/// Follows one exchange: re-emits what the reply does, runs the request's handlers, time-out,
/// retry, repeat, blocking and authentication settings, and writes downloads into their file.
/// A child of its reply, so it goes when the reply is deleted. Thread of its client only.
class HttpResponse : public QObject {
    Q_OBJECT
public:
    /// Copies `request` and binds it (a request without reply binds nothing yet).
    explicit HttpResponse(const HttpRequest& request, QObject* parent = nullptr);
    ~HttpResponse() override;

    /// Follows the reply of `request` with its settings and handlers; emits replyChanged when
    /// the reply differs from the one followed so far.
    void bindRequest(const HttpRequest& request);
    QNetworkReply* reply() const;

signals:
    void replyChanged(QNetworkReply* reply);
    void finished(QNetworkReply* reply);   // only with a receiver, which then owns the reply
    void finished();
    void finished(QByteArray body);
    void finished(QVariantMap body);   // the body's top-level JSON object, else empty
    void downloadProgress(qint64 received, qint64 total);
    void uploadProgress(qint64 sent, qint64 total);
    void error(QByteArray text);
    void error();
    void error(QNetworkReply::NetworkError code);
    void error(QNetworkReply* reply);   // only with a receiver, which then owns the reply
    void timeout();
    void timeout(QNetworkReply* reply);   // only with a receiver, which then owns the reply
    void readyRead(QNetworkReply* reply);
    void downloadFileNameChanged(QString name);
    void downloadFileFinished();
    void downloadFileFinished(QString save_path);
    void downloadFileError();
    void downloadFileError(QString message);
    void encrypted();
    void metaDataChanged();
    void preSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator);
    void redirectAllowed();
    void redirected(QUrl url);
    void sslErrors(QList<QSslError> errors);
    void retried();
    void repeated();   // after the last of the repeated exchanges
    void authenticationRequired(QAuthenticator* authenticator);
    void authenticationRequireFailed();
    void authenticationRequireFailed(QNetworkReply* reply);
    void head(QList<QNetworkReply::RawHeaderPair> headers);
    void head(QMap<QString, QString> headers);
    void downloadFileProgress(qint64 received, qint64 expected);

public slots:
    void onFinished();
    void onError(QNetworkReply::NetworkError code);
    void onDownloadProgress(qint64 received, qint64 total);
    void onUploadProgress(qint64 sent, qint64 total);
    void onTimeout();
    /// Nothing moved for the request's stall time: ends the exchange as onTimeout does.
    void onStalled();
    void onReadyRead();
    void onReadOnceReplyHeader();
    void onEncrypted();
    void onMetaDataChanged();
    void onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator);
    void onRedirectAllowed();
    void onRedirected(const QUrl& url);
    void onSslErrors(const QList<QSslError>& errors);
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void onHandleHead();

private:
    friend class HttpDownloader;
    friend class HttpRequest;

    /// bindRequest without the blocking loop.
    void attach(const HttpRequest& request);
    /// For a blocking request: runs a local event loop until the reply has finished. The
    /// response may be gone when this returns.
    void blockUntilFinished();
    /// The request for the next exchange of a retry or repeat.
    HttpRequest nextExchange() const;

    void connectReply(QNetworkReply* reply, HttpClient* client);
    void bindHandlers(const HandlerTable& table);
    /// Announces a file name chosen before the real reply exists to the request's handlers.
    static void announceDownloadFileName(const HttpRequest& request, const QString& name);
    /// Ends the exchange as a time-out: aborts the reply, with `text` as the failure's text.
    void cancelForTime(const QString& text);
    /// Something moved: the stall time starts again.
    void noteProgress();
    /// Reports a file error once and ends the exchange as a failure.
    void failDownloadFile(const QString& message);
    /// Ends the exchange as a failure with `text` (a reply over its size limit).
    void abortWith(const QString& text);
    /// False (and the exchange ends) when the reply declares or holds more than it may.
    bool withinLimits(QNetworkReply* reply);
    /// The reply's HTTP status is a success (2xx); true when it has none (not HTTP).
    static bool isSuccessStatus(const QNetworkReply* reply);
    /// The temporary file of a download; the target is replaced only on a complete 2xx reply.
    bool openDownloadFile();
    /// Puts the written file in place; false when that fails.
    bool commitDownloadFile();
    void reportFailure(QNetworkReply::NetworkError code, const QString& text);
    void repeatStep();
    template <typename Signal>
    bool hasReceiver(Signal signal) const {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }

    HttpRequest request_;
    std::unique_ptr<QFileDevice> download_file_;   // a QSaveFile, or a QFile for a device
    QByteArray download_chunk_;   // reused for each read of a download: a fresh megabyte per turn cost more than the bytes
    int retry_budget_ = 0;
    int auth_attempts_ = 0;
    bool head_delivered_ = false;
    bool timeout_armed_ = false;
    QString file_error_;    // first file error of a download; the exchange then fails with it
    QString limit_error_;   // set when the reply was stopped for its size
    QString time_error_;    // set when the reply was stopped by its time-out or stall time
    QTimer* stall_timer_ = nullptr;  // restarted whenever a byte moves
};

/// Marker child of a response whose time-out is armed.
class HttpResponseTimeout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

/// Local event loop of a blocking request.
class HttpBlocker : public QEventLoop {
    Q_OBJECT
public:
    using QEventLoop::QEventLoop;
};

}  // namespace Ovinet
