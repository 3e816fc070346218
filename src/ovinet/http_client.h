#pragma once
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>

namespace Ovinet {

class HttpRequest;

/// The manager that sends requests; requests remember it. Used in the thread that created it.
class HttpClient : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);

    /// New requests on `url` (parsed in tolerant mode): operation 2 (GET) and 4 (POST).
    HttpRequest get(const QString& url);
    HttpRequest post(const QString& url);

    /// Trusts the certificates of a PEM file in addition to the system store, for every client
    /// of the process (a private service's own CA). Returns false when the file holds none.
    /// Thread-safe.
    static bool addExtraCaFile(const QString& pem_path);
    static QList<QSslCertificate> extraCaCertificates();
};

}  // namespace Ovinet
