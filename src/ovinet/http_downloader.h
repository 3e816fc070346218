#pragma once
#include <QObject>
#include <QString>

#include "ovinet/http_request.h"

namespace Ovinet {

class HttpResponse;

/// Runs a download request: settles the file name (the URL's when the caller gave none), then
/// sends the request, followed by the caller's response, which writes the file as the data
/// arrives. Nothing is fetched ahead of that request, and the reply reads no further than its
/// read buffer (internal/streaming_download_reply.h). A child of that response.
class HttpDownloader : public QObject {
    Q_OBJECT
public:
    explicit HttpDownloader(const HttpRequest& request, QObject* parent = nullptr);

    /// Sends the request and returns the caller's response; null when nothing could be sent.
    HttpResponse* start();

private:
    HttpRequest request_;
    QString file_name_;
};

}  // namespace Ovinet
