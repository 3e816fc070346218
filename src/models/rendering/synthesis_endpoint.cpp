#include "models/rendering/synthesis_endpoint.h"

#include <QHostAddress>
#include <QStringView>

namespace zerlin {

namespace {

// Checked by hand: the rendering provider checks its endpoint while start-up waits on it, and a
// regular expression there costs its compilation first.
bool IsAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// 1–63 letters, digits and inner hyphens.
bool IsLabel(QStringView label) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') {
        return false;
    }
    for (const QChar c : label) {
        if (!IsAsciiLetterOrDigit(c) && c != u'-') {
            return false;
        }
    }
    return true;
}

bool IsHostName(QStringView host) {
    if (host.size() > 253) {
        return false;
    }
    for (const QStringView label : host.split(u'.')) {
        if (!IsLabel(label)) {
            return false;
        }
    }
    return true;
}

// 1–65535 in at most five decimal digits, nothing around them.
bool IsPort(QStringView text) {
    if (text.isEmpty() || text.size() > 5) {
        return false;
    }
    int port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        port = port * 10 + (c.unicode() - u'0');
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

bool IsSynthesisEndpoint(const QString& endpoint) {
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || !IsPort(QStringView(endpoint).mid(colon + 1))) {
        return false;
    }
    const QStringView host = QStringView(endpoint).left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2).toString()) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    return IsHostName(host);
}

}  // namespace zerlin
