#pragma once
#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QNetworkReply>
#include <QSslError>
#include <QSslPreSharedKeyAuthenticator>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace Ovinet::internal {

/// The callable type bound to a signal overload with arguments Args; its name is the key under
/// which registerCallback files it and the response looks it up.
template <typename... Args>
using Callback = std::function<void(Args...)>;

template <typename... Args>
QString CallbackKey() {
    return QString::fromLatin1(QMetaType::fromType<Callback<Args...>>().name());
}

/// Registers the thirteen callable types with Qt's type system (once per process).
inline void RegisterCallableTypes() {
    static const bool registered = [] {
        qRegisterMetaType<Callback<>>();
        qRegisterMetaType<Callback<QByteArray>>();
        qRegisterMetaType<Callback<QString>>();
        qRegisterMetaType<Callback<QUrl>>();
        qRegisterMetaType<Callback<QNetworkReply*>>();
        qRegisterMetaType<Callback<QAuthenticator*>>();
        qRegisterMetaType<Callback<QSslPreSharedKeyAuthenticator*>>();
        qRegisterMetaType<Callback<QNetworkReply::NetworkError>>();
        qRegisterMetaType<Callback<qint64, qint64>>();
        qRegisterMetaType<Callback<QVariantMap>>();
        qRegisterMetaType<Callback<QMap<QString, QString>>>();
        qRegisterMetaType<Callback<QList<QNetworkReply::RawHeaderPair>>>();
        qRegisterMetaType<Callback<QList<QSslError>>>();
        return true;
    }();
    (void)registered;
}

}  // namespace Ovinet::internal
