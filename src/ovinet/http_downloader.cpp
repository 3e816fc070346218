#include "ovinet/http_downloader.h"

#include <QPointer>

#include "ovinet/http_response.h"

namespace Ovinet {

HttpDownloader::HttpDownloader(const HttpRequest& request, QObject* parent) : QObject(parent), request_(request) {
    const QUrl url = request.qtRequest().url();
    file_name_ = url.fileName(QUrl::FullyDecoded);
    if (file_name_.isEmpty()) {
        file_name_ = url.host();
    }
}

HttpResponse* HttpDownloader::start() {
    if (request_.save_path_.isEmpty()) {
        // Relative: the file lands in the process's current folder.
        request_.save_path_ = file_name_;
        HttpResponse::announceDownloadFileName(request_, file_name_);
    }
    // A blocking download runs its whole transfer inside send(): the response may be gone, and
    // this downloader with it, once it returns.
    auto* const response = new HttpResponse(request_);
    QPointer<HttpResponse> alive(response);
    QPointer<HttpDownloader> self(this);
    HttpResponse* const following = HttpRequest::send(request_, response);
    if (!following) {
        if (alive && !alive->parent()) {
            alive->deleteLater();
        }
        return nullptr;
    }
    if (self && alive && !self->parent()) {
        self->setParent(alive);
    }
    return alive.data();
}

}  // namespace Ovinet
