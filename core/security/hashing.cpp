/*
 * Computes SHA-256 and HMAC-SHA-256 through OpenSSL's EVP interface. HmacSha256 keeps one context
 * whose digest is chosen in the constructor; each MAC then needs init, its updates and finish, in
 * that order. hmacSha256 runs that sequence once on a context of its own. A failed OpenSSL call
 * ends in std::runtime_error.
 */
#include "core/security/hashing.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <stdexcept>

namespace zm {
namespace {

// Only 1 counts as success, so both 0 and negative results throw.
void check(int ok, const char* what) {
    if (ok != 1)
        throw std::runtime_error(what);
}

const unsigned char* bytesOf(QByteArrayView data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

// Fetched once: implicit fetches by name cost a lookup on every call.
EVP_MD* sha256Digest() {
    // Kept until the process ends and not freed. A failed fetch is kept too, so later calls throw
    // as well.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md)
        throw std::runtime_error("SHA-256 is not available");
    return md;
}

EVP_MAC* hmacAlgorithm() {
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        throw std::runtime_error("HMAC is not available");
    return mac;
}

} // namespace

QByteArray sha256(QByteArrayView data) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int size = 0;
    check(EVP_Digest(data.data(), static_cast<size_t>(data.size()),
                     reinterpret_cast<unsigned char*>(out.data()), &size, sha256Digest(), nullptr),
          "SHA-256 failed");
    return out;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
    HmacSha256 mac;
    mac.init(key);
    mac.update(data);
    QByteArray out(HmacSha256::kSize, Qt::Uninitialized);
    mac.finish(reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

struct HmacSha256::Context {
    EVP_MAC_CTX* ctx = nullptr;
    // Also runs when the HmacSha256 constructor throws, as m_context is complete by then; freeing
    // a null context does nothing.
    ~Context() { EVP_MAC_CTX_free(ctx); }
};

HmacSha256::HmacSha256()
    : m_context(std::make_unique<Context>()) {
    m_context->ctx = EVP_MAC_CTX_new(hmacAlgorithm());
    if (!m_context->ctx)
        throw std::runtime_error("HMAC context allocation failed");
    // An array, because the parameter call takes a non-const char pointer; the length 0 below
    // makes it measure the string itself.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    check(EVP_MAC_CTX_set_params(m_context->ctx, params), "HMAC set-up failed");
}

HmacSha256::~HmacSha256() = default;

void HmacSha256::init(QByteArrayView key) {
    // An empty key must still reset the context, so pass a non-null pointer.
    static const unsigned char kEmpty = 0;
    // With a null key EVP_MAC_init would go on with the key set before. The size passed stays 0,
    // so the stand-by byte isn't used as key data.
    const unsigned char* data = key.isEmpty() ? &kEmpty : bytesOf(key);
    check(EVP_MAC_init(m_context->ctx, data, static_cast<size_t>(key.size()), nullptr), "HMAC init failed");
}

void HmacSha256::update(QByteArrayView data) {
    check(EVP_MAC_update(m_context->ctx, bytesOf(data), static_cast<size_t>(data.size())),
          "HMAC update failed");
}

void HmacSha256::finish(unsigned char* out) {
    size_t size = 0;
    // `out` must have room for kSize bytes, the limit given to OpenSSL here.
    check(EVP_MAC_final(m_context->ctx, out, &size, kSize), "HMAC final failed");
}

} // namespace zm
