/*
 * Supplies the steps of an RSA-SHA256 request signature: joining the parameters to text, loading
 * the PEM key from the configured file, and signing bytes into Base64. The steps do not call each
 * other; the caller joins, encodes the text to bytes, reads the key and passes both to
 * RsaSha256Sign. Failures come back as empty results, so each result needs an emptiness test
 * before the next step. A separate helper picks the client's IPv4 text from a list of host
 * addresses. No state is kept between calls.
 */
#include "models/network/internal/open_api_signing.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/network/bean_convert_utils.h"

namespace zerlin {

namespace {

// Frees the whole chain from its head, so one BioPtr is enough to own both a filter and the sink
// pushed behind it.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// OpenSSL's default would ask on the terminal for the pass phrase of an encrypted key.
int NoPassphrase(char*, int, int, void*) { return 0; }

QString Base64NoNewline(const unsigned char* bytes, size_t length) {
    BIO* base64 = BIO_new(BIO_f_base64());
    BIO* memory = BIO_new(BIO_s_mem());
    if (base64 == nullptr || memory == nullptr) {
        // No owner exists yet at this point, so both are released by hand; BIO_free accepts the
        // null one.
        BIO_free(base64);
        BIO_free(memory);
        return {};
    }
    // Without this flag the filter breaks its output into lines, and the breaks would become part
    // of the signature text.
    BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
    BioPtr chain(BIO_push(base64, memory));
    // The flush is what writes the last incomplete group with its padding. For 256 bytes, 255 give
    // 340 characters and the remaining byte gives 4 more, 344 in all.
    if (BIO_write(chain.get(), bytes, static_cast<int>(length)) <= 0 || BIO_flush(chain.get()) != 1) {
        return {};
    }
    // The buffer still belongs to the memory BIO, so the text is copied into a QString before the
    // chain is freed on return.
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(memory, &buffer);
    return buffer == nullptr ? QString() : QString::fromLatin1(buffer->data, static_cast<qsizetype>(buffer->length));
}

}  // namespace

// QMap iterates in ascending key order, so insertion order has no effect: b=2 inserted before a=1
// still gives "a=1&b=2". A value that QVariant cannot turn into text leaves "key=".
QString JoinSignParams(const QMap<QString, QVariant>& params) {
    QString text;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char('&');
    }
    // Removes the trailing "&"; for an empty map there is nothing to remove and the result stays
    // empty.
    text.chop(1);
    return text;
}

QString RsaSha256Sign(const QByteArray& pem, const QByteArray& data) {
    // Last out, after the key and the digest: the calling thread keeps no OpenSSL state. A provider
    // thread ending as the process exits would race OpenSSL's own clean-up, which then leaves it behind.
    struct ThreadStateRelease {
        ~ThreadStateRelease() { OPENSSL_thread_stop(); }
    } release;
    // Reads directly from the bytes of `pem` without copying them, so `pem` must stay unchanged
    // while the BIO is in use.
    BioPtr source(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!source) {
        return {};
    }
    // Empty text also ends here as an unreadable key and logs a warning.
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(source.get(), nullptr, &NoPassphrase, nullptr));
    if (!key) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "open api signing key is not a readable private key";
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<size_t>(data.size());
    size_t length = 0;
    // The first EVP_DigestSign has no output buffer and only reports the size needed; nothing is
    // signed yet.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, size) != 1) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "open api signing failed";
        return {};
    }
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    // On entry `length` is the room in the buffer, on return the bytes written, which is why the
    // encoding below uses it rather than the buffer's size.
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, size) != 1) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "open api signing failed";
        return {};
    }
    return Base64NoNewline(reinterpret_cast<const unsigned char*>(signature.constData()), length);
}

// The file is read anew on each call and nothing is cached here.
QByteArray ReadOpenApiSigningKey() {
    const QString path = ModelProvider::GetInstance()->GetSettingString(
        BeanConvertUtils::kOpenApiSettingsGroup, BeanConvertUtils::kOpenApiKeyFileKey, QString());
    if (path.isEmpty()) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "no open api signing key configured";
        return {};
    }
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther;
    const QFileInfo info(path);
    // Tested before the file is opened: mode 0600 passes, while 0640 is refused because of its
    // group read bit.
    if (!info.isFile() || (info.permissions() & kOthers) != 0) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "open api signing key file missing or not owner-only: " << path;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ZL_LOG_WARNING("LOG_CAT_NETWORK") << "open api signing key file unreadable: " << path;
        return {};
    }
    return file.readAll();
}

QString ClientIpOf(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& address : addresses) {
        // The IPv4 value is 0 for an ordinary IPv6 address, so such entries are skipped. Given
        // loopback, plain IPv6 and then an IPv4 address, the third is returned.
        if (address == QHostAddress(QHostAddress::LocalHost) || address.toIPv4Address() == 0) {
            continue;
        }
        // Rebuilt from the 32-bit value so that an IPv4-mapped IPv6 entry also comes out as dotted
        // text.
        return QHostAddress(address.toIPv4Address()).toString();
    }
    return QStringLiteral("127.0.0.1");
}

}  // namespace zerlin
