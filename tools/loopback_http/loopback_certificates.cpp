/*
 * Builds a throwaway authority and a server certificate signed by it, then hands both over as Qt
 * objects. Make generates two separate P-256 keys, makes the authority first because the server
 * certificate needs its name, key identifier and private key, and passes the OpenSSL objects
 * through PEM text into Qt's types. Deleters on the smart pointers release the OpenSSL objects on
 * every early return. A failure in any step surfaces as an empty optional.
 */
#include "loopback_http/loopback_certificates.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace zerlin {
namespace {

struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertFree { void operator()(X509* cert) const { X509_free(cert); } };
struct BioFree { void operator()(BIO* bio) const { BIO_free(bio); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// X509_add_ext stores a copy, so the extension made here is freed whether or not adding it worked.
bool AddExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

/// Self-signed when `issuer` is null.
CertPtr MakeCertificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
    CertPtr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    X509* x = cert.get();
    // X.509 versions count from zero: 2 means version 3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // The start lies an hour in the past, so a peer whose clock runs slightly behind still accepts
    // the certificate.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The extensions draw on this context: "hash" digests the subject's public key, so the key
    // must be set before, and "keyid:always" copies the issuer's subject key identifier, so the
    // authority must carry one.
    X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
    const bool is_ca = issuer == nullptr;
    bool ok = AddExtension(x, &context, NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
              AddExtension(x, &context, NID_key_usage,
                           is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
              AddExtension(x, &context, NID_subject_key_identifier, "hash");
    if (!is_ca) {
        ok = ok && AddExtension(x, &context, NID_authority_key_identifier, "keyid:always") &&
             AddExtension(x, &context, NID_ext_key_usage, "serverAuth") &&
             AddExtension(x, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would invalidate it.
    if (!ok || X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return cert;
}

QByteArray CertificatePem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return {};
    }
    char* data = nullptr;
    // The pointer refers to memory owned by the BIO, so the bytes are copied into the QByteArray
    // before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray KeyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the key unencrypted, which lets QSslKey read it without a passphrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

}  // namespace

std::optional<LoopbackCertificates> LoopbackCertificates::Make() {
    KeyPtr ca_key(EVP_EC_gen("P-256"));
    KeyPtr server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) {
        return std::nullopt;
    }
    CertPtr ca = MakeCertificate(ca_key.get(), "Zerlin loopback test CA", 1, nullptr, nullptr);
    if (!ca) {
        return std::nullopt;
    }
    CertPtr server = MakeCertificate(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get());
    if (!server) {
        return std::nullopt;
    }
    LoopbackCertificates made;
    made.ca_pem = CertificatePem(ca.get());
    made.ca = QSslCertificate(made.ca_pem, QSsl::Pem);
    made.server_certificate = QSslCertificate(CertificatePem(server.get()), QSsl::Pem);
    made.server_key = QSslKey(KeyPem(server_key.get()), QSsl::Ec, QSsl::Pem);
    // The PEM helpers report failure as an empty array, which Qt parses into a null object, so
    // this one check also covers them.
    if (made.ca.isNull() || made.server_certificate.isNull() || made.server_key.isNull()) {
        return std::nullopt;
    }
    return made;
}

bool LoopbackCertificates::WriteCaPem(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ca_pem) == ca_pem.size();
}

}  // namespace zerlin
