/*
 * Builds a P-256 key and a certificate signed with that same key through OpenSSL, then carries
 * both into Qt's types as PEM text held in memory. Each OpenSSL result goes through require, so a
 * failed step throws, and the owning pointers release what was made so far.
 */
#include "tests/platform/vpn/os/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace zm::test {

namespace {

// The deleter is a lambda type without state, so the free function is fixed at compile time and no
// pointer to it is stored.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

void require(bool ok) {
    if (!ok)
        throw std::runtime_error("making the test certificate failed");
}

// Issuer and subject of the context are the same certificate because it signs itself. X509_add_ext
// stores a copy, so the extension is still freed here; -1 appends it.
void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1);
}

QByteArray pem(const std::function<int(BIO*)>& write) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO and goes away with it, so the bytes are copied out first.
    return QByteArray(data, static_cast<qsizetype>(size));
}

} // namespace

TestCertificate makeTestCertificate(const QString& dnsName) {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> certificate(X509_new());
    require(key && certificate);
    X509* x = certificate.get();
    // Version numbers count from zero: 2 means X.509 v3, which extensions require.
    require(X509_set_version(x, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(x), 1) == 1);
    // Valid from an hour ago until a day ahead.
    require(X509_gmtime_adj(X509_getm_notBefore(x), -3600) && X509_gmtime_adj(X509_getm_notAfter(x), 86400));
    require(X509_set_pubkey(x, key.get()) == 1);
    const std::string name = dnsName.toStdString();
    X509_NAME* subject = X509_get_subject_name(x);
    require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0) == 1);
    require(X509_set_issuer_name(x, subject) == 1);
    addExtension(x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(x, NID_subject_alt_name, "DNS:" + name);
    // Signing comes last because the signature covers all the fields set above; it returns the
    // signature's length, hence > 0.
    require(X509_sign(x, key.get(), EVP_sha256()) > 0);

    TestCertificate made;
    made.certificate = QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, x); }), QSsl::Pem);
    made.key =
        QSslKey(pem([&](BIO* bio) {
                    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }),
                QSsl::Ec, QSsl::Pem);
    require(!made.certificate.isNull() && !made.key.isNull());
    return made;
}

} // namespace zm::test
