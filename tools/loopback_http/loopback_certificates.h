#pragma once
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace zerlin {

/// A fresh certificate authority and a server certificate for 127.0.0.1 signed by it, made with
/// OpenSSL at run time (EC P-256, valid for a day), so no key ever sits in the repository.
struct LoopbackCertificates {
    QByteArray ca_pem;
    QSslCertificate ca;
    QSslCertificate server_certificate;
    QSslKey server_key;

    /// Empty when OpenSSL fails. Each call makes a new, unrelated authority.
    static std::optional<LoopbackCertificates> Make();

    /// Writes the authority's certificate as a PEM file, for a client's extra-CA setting.
    bool WriteCaPem(const QString& path) const;
};

}  // namespace zerlin
