#include "models/rendering/synthesis_endpoint.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace zerlin {

namespace {

bool IsHostName(const QString& host) {
    // Dot-separated labels of letters, digits and inner hyphens.
    static const QRegularExpression kLabels(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return host.size() <= 253 && kLabels.match(host).hasMatch();
}

}  // namespace

bool IsSynthesisEndpoint(const QString& endpoint) {
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    const QString host = endpoint.left(colon);
    const QString port_text = endpoint.mid(colon + 1);
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,5}$"));
    if (!kDigits.match(port_text).hasMatch()) {
        return false;
    }
    const int port = port_text.toInt();
    if (port < 1 || port > 65535) {
        return false;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2)) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    return IsHostName(host);
}

}  // namespace zerlin
