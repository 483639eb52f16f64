/*
 * Loads an Ed25519 private key from a PEM file and signs receiving addresses with it. The key is
 * checked once on loading, so sign can rely on its type. The signature covers one joined text and
 * leaves as unpadded base64url; failures in loading or signing are thrown as std::runtime_error.
 */
#include "tools/service-standin/commerce/address_signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#ifndef ZM_STANDIN_TEST_KEY_DIR
#error "ZM_STANDIN_TEST_KEY_DIR must name the stand-in's test-keys folder"
#endif

namespace zm::standin {
namespace {

std::string base64Url(const unsigned char* bytes, std::size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Three bytes form 24 bits, read out as four 6-bit indexes: "Man" becomes "TWFu".
    for (; i + 2 < size; i += 3) {
        const unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One leftover byte gives two characters and two give three, with no '=' added. A 64-byte
    // signature is 21 triples and one byte, so 86 characters.
    if (i < size) {
        const unsigned n = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (i + 1 < size)
            out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

} // namespace

// Takes ownership of the key, which is freed together with the signer.
AddressSigner::AddressSigner(EVP_PKEY* key, std::string keyId)
    : m_key(key, &EVP_PKEY_free)
    , m_keyId(std::move(keyId)) {}
AddressSigner::AddressSigner(AddressSigner&&) noexcept = default;
AddressSigner::~AddressSigner() = default;

AddressSigner AddressSigner::fromPemFile(const std::filesystem::path& file, std::string keyId) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open the address-proof key " + file.string());
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    // The file is closed by now, so throwing leaks nothing; EVP_PKEY_free accepts null.
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        throw std::runtime_error("the address-proof key is not an Ed25519 private key");
    }
    return AddressSigner(key, std::move(keyId));
}

AddressSigner AddressSigner::standinTestKey() {
    return fromPemFile(std::filesystem::path(ZM_STANDIN_TEST_KEY_DIR) / "address_proof_standin_only.pem",
                       "standin-dev-1");
}

std::string AddressSigner::sign(const std::string& network, const std::string& address,
                                std::int64_t validUntil) const {
    // A verifier must rebuild this text byte for byte: network N, address A and time 100 give
    // "zomel-addr-v1|N|A|100".
    const std::string message = "zomel-addr-v1|" + network + "|" + address + "|" + std::to_string(validUntil);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // No digest is named because Ed25519 does its own hashing, and OpenSSL signs with it only in
    // this one-shot form.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        throw std::runtime_error("signing the receiving address failed");
    return base64Url(signature, length);
}

} // namespace zm::standin
