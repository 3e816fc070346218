#pragma once
// The open API's request signature. Used only by BeanConvertUtils.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace zerlin {

/// "key=value" for every entry in key order, joined by "&"; values unescaped.
QString JoinSignParams(const QMap<QString, QVariant>& params);

/// PKCS #1 v1.5 RSA-SHA256 signature of `data` with the PEM private key, as Base64 without line
/// breaks; empty (with a warning) when the key cannot be read or signing fails. An encrypted key
/// is refused rather than prompting for its pass phrase.
QString RsaSha256Sign(const QByteArray& pem, const QByteArray& data);

/// The PEM text of the configured key file; empty, with one warning, when no file is named, it
/// cannot be read or it is readable or writable by others than its owner.
QByteArray ReadOpenApiSigningKey();

/// The first address that is not 127.0.0.1 and has a non-zero IPv4 value, as dotted text;
/// "127.0.0.1" when none does.
QString ClientIpOf(const QList<QHostAddress>& addresses);

}  // namespace zerlin
