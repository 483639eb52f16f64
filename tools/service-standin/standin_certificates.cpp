/*
 * Creates a certificate authority and a server certificate signed by it, or reuses a set saved in
 * a folder. Both certificates are built in the same order: new key, basic fields, issuer,
 * extensions, then the signature, which covers all that was set before it. The CA's private key is
 * neither returned nor written, so the three PEM texts belong together and are replaced together.
 */
#include "tools/service-standin/standin_certificates.h"

#include "tools/service-standin/openssl_ptr.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace zm::standin {
namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// The context names both certificates because some values are computed from them: "hash" from the
// key of cert, "keyid" from the issuer's key identifier.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the original still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName, int days) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial within 16 bytes in DER; a first byte of 0xFF would
    // need a zero byte before it to stay positive.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // The name belongs to the certificate, so entries added to it take effect there and it is not
    // freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

std::string pem(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO goes
    // away.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certPem(X509* cert) {
    return pem([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

// No cipher is passed, so the key is written unencrypted.
std::string keyPem(EVP_PKEY* key) {
    return pem([key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text, bool ownerOnly) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error still shows in the test below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    if (ownerOnly)
        std::filesystem::permissions(path,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
}

} // namespace

Certificates generateCertificates(const std::string& host, int days) {
    const KeyPtr caKey = newKey();
    const CertPtr ca = newCertificate(caKey.get(), "Zomel service stand-in CA", days);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be in place before the server's "keyid" extension, which copies this identifier.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

    const KeyPtr serverKey = newKey();
    const CertPtr server = newCertificate(serverKey.get(), host, days);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    // TLS clients match the host name against this entry; modern ones ignore the CN.
    addExtension(server.get(), ca.get(), NID_subject_alt_name, ("DNS:" + host).c_str());
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signature");

    return {certPem(ca.get()), certPem(server.get()), keyPem(serverKey.get())};
}

Certificates loadOrCreateCertificates(const std::filesystem::path& folder, const std::string& host) {
    const auto ca = folder / "ca.pem";
    const auto cert = folder / "server.pem";
    const auto key = folder / "server-key.pem";
    // One missing file causes all three to be made anew: without the CA's key, no new server
    // certificate could be signed for a kept ca.pem. The host matters only when generating.
    if (std::filesystem::exists(ca) && std::filesystem::exists(cert) && std::filesystem::exists(key))
        return {readFile(ca), readFile(cert), readFile(key)};
    std::filesystem::create_directories(folder);
    Certificates made = generateCertificates(host);
    writeFile(ca, made.caPem, false);
    writeFile(cert, made.serverCertPem, false);
    writeFile(key, made.serverKeyPem, true);
    return made;
}

} // namespace zm::standin
