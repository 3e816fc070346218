#pragma once
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include "ovinet/http_request.h"

namespace Ovinet {

class HttpClient;
class HttpResponse;

/// Runs a download request: a probe GET settles the file name, then the real request is sent
/// and followed by the caller's response, which writes the file. A child of that response.
class HttpDownloader : public QObject {
    Q_OBJECT
public:
    explicit HttpDownloader(const HttpRequest& request, QObject* parent = nullptr);

    /// Sends the probe and returns the caller's response (no reply yet).
    HttpResponse* start();

    /// The calling thread's client that sends only probes: made on first use in each thread and
    /// deleted in it when the thread ends.
    static HttpClient* probeClient();

public slots:
    void onReadyRead(QNetworkReply* reply);
    void onResponse(QNetworkReply::NetworkError code);

private:
    void sendRealRequest();

    HttpRequest request_;
    QString file_name_;
    HttpResponse* response_ = nullptr;
    bool probe_data_seen_ = false;
    bool real_request_sent_ = false;
};

}  // namespace Ovinet
