#include "ovinet/http_downloader.h"

#include <QPointer>
#include <QThreadStorage>

#include "ovinet/http_client.h"
#include "ovinet/http_response.h"
#include "ovinet/internal/callable_types.h"

namespace Ovinet {

namespace {
constexpr int kProbeTimeoutMs = 30000;
}  // namespace

HttpDownloader::HttpDownloader(const HttpRequest& request, QObject* parent) : QObject(parent), request_(request) {
    const QUrl url = request.qtRequest().url();
    file_name_ = url.fileName(QUrl::FullyDecoded);
    if (file_name_.isEmpty()) {
        file_name_ = url.host();
    }
}

HttpClient* HttpDownloader::probeClient() {
    // A network manager only works in the thread that made it: a probe sent through another
    // thread's client would wait for its time-out. Each thread gets its own, which Qt deletes
    // in that thread when it ends (the main thread's when the application object goes).
    static QThreadStorage<HttpClient*> clients;
    if (!clients.hasLocalData()) {
        clients.setLocalData(new HttpClient());
    }
    return clients.localData();
}

HttpResponse* HttpDownloader::start() {
    // Made before the probe so that a blocking download's real transfer follows the very
    // response that exec() returns.
    response_ = new HttpResponse(request_);
    QPointer<HttpResponse> response(response_);
    QPointer<HttpDownloader> alive(this);

    HttpRequest probe = probeClient()->get(request_.qtRequest().url().toString());
    probe.timeoutMs(kProbeTimeoutMs).blocking(request_.isBlocking());
    probe.networkRequest().setAttribute(QNetworkRequest::RedirectPolicyAttribute, true);
    probe.log_masks_ = request_.log_masks_;
    const QVariant receiver = QVariant::fromValue(static_cast<QObject*>(this));
    probe.registerHandler(5, QStringLiteral("1onReadyRead(QNetworkReply * )"), receiver);
    probe.registerHandler(1, QStringLiteral("1onResponse(QNetworkReply::NetworkError)"), receiver);
    // A probe that ends without data and without failure must still start the real request.
    probe.registerCallback(0, QVariant::fromValue(internal::Callback<>([alive] {
                               if (alive) {
                                   alive->sendRealRequest();
                               }
                           })));
    HttpResponse* const probe_response = probe.exec();
    // A blocking download has run completely inside exec(): this downloader may be gone.
    if (alive && !probe_response && !alive->real_request_sent_ && !request_.isBlocking()) {
        sendRealRequest();
    }
    return response.data();
}

void HttpDownloader::onReadyRead(QNetworkReply* reply) {
    if (probe_data_seen_) {
        return;
    }
    probe_data_seen_ = true;
    if (request_.save_path_.isEmpty()) {
        // Relative: the file lands in the process's current folder.
        request_.save_path_ = file_name_;
        HttpResponse::announceDownloadFileName(request_, file_name_);
    }
    // The abort reaches onResponse, which starts the real request (for a blocking download the
    // whole transfer runs in there, so nothing of this object is touched afterwards).
    if (reply) {
        reply->abort();
    }
}

void HttpDownloader::onResponse(QNetworkReply::NetworkError /*code*/) {
    sendRealRequest();
}

void HttpDownloader::sendRealRequest() {
    if (real_request_sent_) {
        return;
    }
    real_request_sent_ = true;
    QPointer<HttpDownloader> alive(this);
    QPointer<HttpResponse> response(response_);
    if (!response) {
        deleteLater();
        return;
    }
    HttpResponse* const following = HttpRequest::send(request_, response);
    if (!alive) {
        return;
    }
    if (!following) {
        if (response && !response->parent()) {
            response->deleteLater();
        }
        if (!parent()) {
            deleteLater();
        }
        return;
    }
    if (response) {
        setParent(response);
    } else if (!parent()) {
        deleteLater();
    }
}

}  // namespace Ovinet
