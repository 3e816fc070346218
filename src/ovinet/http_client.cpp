/*
 * Creates requests bound to a network manager and keeps one process-wide list of additional CA
 * certificates. HttpRequest::exec() copies that list into its TLS configuration, so a file added
 * later affects only requests executed afterwards.
 */
#include "ovinet/http_client.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include "ovinet/http_request.h"
#include "ovinet/internal/callable_types.h"

namespace Ovinet {
namespace {

struct ExtraCas {
    QMutex mutex;
    QList<QSslCertificate> certificates;
};

ExtraCas& extraCas() {
    static ExtraCas cas;
    return cas;
}

}  // namespace

HttpClient::HttpClient(QObject* parent) : QNetworkAccessManager(parent) {
    internal::RegisterCallableTypes();
}

HttpRequest HttpClient::get(const QString& url) {
    // The request keeps a plain pointer to this client, which must therefore outlive it.
    return HttpRequest(this, HttpRequest::kGet, QUrl(url, QUrl::TolerantMode));
}

HttpRequest HttpClient::post(const QString& url) {
    return HttpRequest(this, HttpRequest::kPost, QUrl(url, QUrl::TolerantMode));
}

bool HttpClient::addExtraCaFile(const QString& pem_path) {
    // FixedString takes the path literally, so "*" or "[" in it is no wildcard. The file is read
    // before the mutex is taken, so readers never wait for the disk.
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(pem_path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty()) {
        return false;
    }
    ExtraCas& cas = extraCas();
    QMutexLocker lock(&cas.mutex);
    cas.certificates.append(certificates);
    return true;
}

QList<QSslCertificate> HttpClient::extraCaCertificates() {
    ExtraCas& cas = extraCas();
    QMutexLocker lock(&cas.mutex);
    // A list of its own: no caller shares the stored list's buffer, which a later append
    // reallocates under the lock.
    QList<QSslCertificate> copy;
    copy.reserve(cas.certificates.size());
    for (const QSslCertificate& certificate : std::as_const(cas.certificates)) {
        copy.append(certificate);
    }
    return copy;
}

}  // namespace Ovinet
