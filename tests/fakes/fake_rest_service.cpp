/*
 * Stands in for REST services by handing canned answers to a scripted HTTP server and checking
 * afterwards the signatures of the form posts it recorded. A test key supplies the PEM for the
 * client and verifies with the same key pair. Each recorded form body is decoded, its signature
 * taken out, and the remaining fields joined in key order to rebuild the signed text. The decoding
 * is written by hand, so a mistake in the client's encoding is not mirrored here.
 */
#include "fakes/fake_rest_service.h"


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
    // The pointer leads into the BIO's own memory, so the bytes must be copied into the array
    // before the BIO is freed.
    pem_ = QByteArray(data, static_cast<qsizetype>(size));
    BIO_free(bio);
}

TestRsaKey::~TestRsaKey() { EVP_PKEY_free(key_); }

bool TestRsaKey::Verifies(const QByteArray& data, const QByteArray& signature) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Both calls must return exactly 1, since OpenSSL may also return negative values for errors,
    // which would count as true in a plain test.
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

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decoded as a standard form server does it, by hand rather than with the client's Qt classes:
// "+" is a space, "%xx" one byte, any other "%" itself; the bytes are UTF-8.
QString FormDecoded(const QByteArray& text) {
    // Bytes are collected first and read as UTF-8 at the end, because one character may span
    // several "%xx" groups. For example, "a%2Bb+c" gives "a+b c": 2 * 16 + 11 is 43, the code of
    // "+". A "%4" at the end of the text stays as it is.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text.at(i + 1)) >= 0 &&
                   HexDigit(text.at(i + 2)) >= 0) {
            bytes.append(static_cast<char>(HexDigit(text.at(i + 1)) * 16 + HexDigit(text.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

// Only the first "=" splits a pair, so a value may contain more of them. A pair without "=" gets
// an empty value, and a repeated name keeps its last value.
QMap<QString, QString> FakeRestService::FormOf(const RecordedHttpRequest& request) {
    QMap<QString, QString> fields;
    for (const QByteArray& pair : request.body.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.insert(FormDecoded(name), FormDecoded(value));
    }
    return fields;
}

bool FakeRestService::SignatureVerifies(const RecordedHttpRequest& request) const {
    // One standard form decode, then the Base64 of "sign": nothing more, as the platform does.
    QMap<QString, QString> fields = FormOf(request);
    // Taking the field also removes it from the map, so it is not part of the text being verified.
    // Broken Base64 gives an empty array, which is refused below.
    const QByteArray signature =
        QByteArray::fromBase64(fields.take(QStringLiteral("sign")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QStringList pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    }
    return key_ && !signature.isEmpty() && key_->Verifies(pairs.join(QLatin1Char('&')).toUtf8(), signature);
}

// Without a key no signature verifies, so every form post is then listed as a fault.
QStringList FakeRestService::SignatureFaults() const {
    QStringList faults;
    for (const RecordedHttpRequest& request : server_.Requests()) {
        // Comparing only the start still accepts a header that goes on with a charset.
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
