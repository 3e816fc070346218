#include "fakes/fake_rest_service.h"

#include <QUrlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace zerlin::testing {

TestRsaKey::TestRsaKey() : key_(EVP_RSA_gen(2048)) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    pem_ = QByteArray(data, static_cast<qsizetype>(size));
    BIO_free(bio);
}

TestRsaKey::~TestRsaKey() { EVP_PKEY_free(key_); }

bool TestRsaKey::Verifies(const QByteArray& data, const QByteArray& signature) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key_) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                         static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

void FakeRestService::Answer(const QByteArray& path, int status, const QByteArray& body) {
    HttpScript script;
    script.status = status;
    script.body = body;
    server_.SetScript(path, script);
}

void FakeRestService::AnswerNext(const QByteArray& path, int status, const QByteArray& body) {
    HttpScript script;
    script.status = status;
    script.body = body;
    server_.ScriptNext(path, script);
}

QMap<QString, QString> FakeRestService::FormOf(const RecordedHttpRequest& request) {
    QMap<QString, QString> fields;
    const QUrlQuery query(QString::fromLatin1(request.body));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        fields.insert(key, value);
    }
    return fields;
}

bool FakeRestService::SignatureVerifies(const RecordedHttpRequest& request) const {
    QMap<QString, QString> fields = FormOf(request);
    // The platform takes the Base64 text percent-encoded once more inside the form.
    const QByteArray signature = QByteArray::fromBase64(
        QByteArray::fromPercentEncoding(fields.take(QStringLiteral("sign")).toLatin1()),
        QByteArray::AbortOnBase64DecodingErrors);
    QStringList pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    }
    return key_ && !signature.isEmpty() && key_->Verifies(pairs.join(QLatin1Char('&')).toUtf8(), signature);
}

QStringList FakeRestService::SignatureFaults() const {
    QStringList faults;
    for (const RecordedHttpRequest& request : server_.Requests()) {
        if (request.Header("Content-Type").startsWith("application/x-www-form-urlencoded") &&
            !SignatureVerifies(request)) {
            faults.append(QString::fromLatin1(request.path) + QStringLiteral(": signature does not verify"));
        }
    }
    return faults;
}

int FakeRestService::VerifiedSignatures() const {
    int verified = 0;
    for (const RecordedHttpRequest& request : server_.Requests()) {
        if (request.Header("Content-Type").startsWith("application/x-www-form-urlencoded") &&
            SignatureVerifies(request)) {
            ++verified;
        }
    }
    return verified;
}

}  // namespace zerlin::testing
