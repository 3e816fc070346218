#pragma once
#include <QNetworkReply>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <functional>

#include <gtest/gtest.h>

#include "loopback_http/scripted_http_server.h"
#include "ovinet/http_client.h"
#include "ovinet/http_request.h"
#include "ovinet/http_response.h"

namespace ovinet_test {

/// Wraps a lambda as the std::function type a handle type's overload expects.
template <typename... Args, typename F>
QVariant Callback(F&& f) {
    return QVariant::fromValue(std::function<void(Args...)>(std::forward<F>(f)));
}

inline QString Text(QNetworkReply::NetworkError code) {
    return QString::number(int(code));
}

/// A client and a scripted server on 127.0.0.1, plus an event log the handlers write to.
class OvinetFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Listen()); }

    QString Url(const char* path) const { return server_.BaseUrl() + QLatin1String(path); }
    void Script(const char* path, const zerlin::HttpScript& script) { server_.SetScript(path, script); }
    static zerlin::HttpScript Answer(int status, const QByteArray& body = {}) {
        zerlin::HttpScript script;
        script.status = status;
        script.body = body;
        return script;
    }
    bool WaitForEvent(const QString& event, int ms = 5000) {
        return QTest::qWaitFor([&] { return events_.contains(event); }, ms);
    }
    /// Lets late signals and deferred deletions run, so that "nothing more happens" is checked.
    static void Settle(int ms = 150) { QTest::qWait(ms); }

    Ovinet::HttpClient client_;
    zerlin::ScriptedHttpServer server_;
    QStringList events_;
};

/// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::Handle); lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace ovinet_test
