#pragma once
// The own REST service, the chat feedback address and the music platform's open API, faked on
// one scripted loopback server (127.0.0.1), with the open API's signature checked.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "loopback_http/scripted_http_server.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace zerlin::testing {

/// An RSA key made at test time: its PEM for the client's key file, its public half for the
/// fake's signature check.
class TestRsaKey {
public:
    TestRsaKey();
    ~TestRsaKey();
    TestRsaKey(const TestRsaKey&) = delete;
    TestRsaKey& operator=(const TestRsaKey&) = delete;

    const QByteArray& Pem() const { return pem_; }
    bool Verifies(const QByteArray& data, const QByteArray& signature) const;

private:
    EVP_PKEY* key_;
    QByteArray pem_;
};

/// Every address of the three services on one server. Lives on the test's thread.
class FakeRestService {
public:
    static constexpr char kFeedbackPath[] = "/report/feedback";

    explicit FakeRestService(const TestRsaKey* key = nullptr) : key_(key) {}

    bool Start() { return server_.Listen(); }
    ScriptedHttpServer& Server() { return server_; }
    const ScriptedHttpServer& Server() const { return server_; }
    QString BaseUrl() const { return server_.BaseUrl(); }
    QString FeedbackUrl() const { return server_.BaseUrl() + QLatin1String(kFeedbackPath); }

    void Answer(const QByteArray& path, int status, const QByteArray& body = {});
    void AnswerNext(const QByteArray& path, int status, const QByteArray& body = {});

    /// The fields of a form body, decoded.
    static QMap<QString, QString> FormOf(const RecordedHttpRequest& request);
    /// One line for every form post whose "sign" does not verify over the other fields in key
    /// order ("key=value" joined by "&"); empty when every signature received is good.
    QStringList SignatureFaults() const;
    /// How many form posts carried a signature that verified.
    int VerifiedSignatures() const;

private:
    bool SignatureVerifies(const RecordedHttpRequest& request) const;

    const TestRsaKey* key_;
    ScriptedHttpServer server_;
};

}  // namespace zerlin::testing
