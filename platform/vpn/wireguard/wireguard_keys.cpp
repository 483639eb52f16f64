/*
 * Creates, stores and reloads X25519 key pairs, with OpenSSL doing the key work. Only the private
 * half is stored, and the public half is derived from it on each load. A request for a public key
 * checks the identity before the store is touched, then loads or creates the pair, and checks the
 * encoded result before handing it out.
 */
#include "platform/vpn/wireguard/wireguard_keys.h"

#include "core/errors/errors.h"
#include "platform/vpn/contract/road_format_error.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/vpn_validators.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace zm::vpn {

namespace {

constexpr int kKeySize = 32;

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;

struct FreeContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// The getter is a parameter so that both halves share one export path. Length goes in as the
// buffer's capacity and comes back as the bytes written, so a short export is caught as well as a
// failed one.
QByteArray raw(EVP_PKEY* key, int (*get)(const EVP_PKEY*, unsigned char*, size_t*)) {
    QByteArray bytes(kKeySize, '\0');
    std::size_t length = bytes.size();
    if (get(key, reinterpret_cast<unsigned char*>(bytes.data()), &length) != 1 || length != kKeySize)
        throw std::runtime_error("X25519 key export failed");
    return bytes;
}

X25519KeyPair pairOf(EVP_PKEY* key) {
    return X25519KeyPair{raw(key, &EVP_PKEY_get_raw_private_key), raw(key, &EVP_PKEY_get_raw_public_key)};
}

// The stored private key: strict base64 only, so a damaged entry is noticed
// instead of being read leniently.
QByteArray decodeStored(const QString& text) {
    const QByteArray latin = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the bytes again catches text that decodes but is not in canonical form: "QR=="
    // yields the byte of "QQ==", so the comparison fails.
    if (!decoded || QString::fromLatin1(decoded.decoded.toBase64()) != text)
        throw FormatError(QStringLiteral("WireGuard 私钥无法解码"));
    return decoded.decoded;
}

} // namespace

X25519KeyPair x25519FromPrivateKey(const QByteArray& privateKey) {
    if (privateKey.size() != kKeySize)
        throw std::invalid_argument("an X25519 private key has 32 bytes");
    // The owning pointer frees the key on every path, including when an export in pairOf throws.
    KeyPtr key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(privateKey.constData()), kKeySize));
    if (!key)
        throw std::runtime_error("X25519 key import failed");
    return pairOf(key.get());
}

X25519KeyPair generateX25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, FreeContext> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* generated = nullptr;
    // OpenSSL reports success here as 1 and failure as 0 or a negative number, hence the
    // comparison with 1. The null test must come first, before the context is used.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1)
        throw std::runtime_error("X25519 key generation failed");
    KeyPtr key(generated);
    return pairOf(key.get());
}

WireGuardKeys::WireGuardKeys(SecureStore& store)
    : m_store(store) {}

QString WireGuardKeys::keyName(const QString& identity) {
    return QStringLiteral("wg-private:") + identity;
}

Task<X25519KeyPair> WireGuardKeys::keyPair(QString identity) {
    SecureStore& store = m_store; // the owner may be gone after the read
    const QString name = keyName(identity);
    const std::optional<QString> stored = co_await store.read(name);
    if (stored) {
        const QByteArray privateKey = decodeStored(*stored);
        if (privateKey.size() == kKeySize)
            co_return x25519FromPrivateKey(privateKey);
    }
    X25519KeyPair fresh = generateX25519KeyPair();
    const QString encoded = QString::fromLatin1(fresh.privateKey.toBase64());
    // The write is awaited before the pair is returned, so if it throws, the caller gets no key
    // that the store lacks.
    co_await store.write(name, encoded);
    co_return fresh;
}

Task<QString> WireGuardKeys::publicKey(QString identity) {
    if (!validVpnIdentity(identity))
        throw RoadFormatError(RoadFormatCode::invalidVpnIdentity, engine_message::invalidVpnIdentity());
    // keyPair runs on a copy held in this coroutine's frame, so it does not depend on the owner
    // surviving the await. The copy refers to the same store, which must outlive the call.
    WireGuardKeys self = *this;
    const X25519KeyPair pair = co_await self.keyPair(identity);
    const QString key = QString::fromLatin1(pair.publicKey.toBase64());
    if (!validWireGuardPublicKey(key))
        throw RoadFormatError(RoadFormatCode::invalidDevicePublicKey,
                              engine_message::invalidDevicePublicKey());
    co_return key;
}

} // namespace zm::vpn
