#pragma once

#include "core/async/task.h"
#include "core/storage/secure_store.h"

#include <QByteArray>
#include <QString>

namespace zm::vpn {

// An X25519 key pair, 32 raw bytes each.
struct X25519KeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
};

// The key pair of a 32-byte private key; throws std::invalid_argument for
// another length.
X25519KeyPair x25519FromPrivateKey(const QByteArray& privateKey);
// A fresh key pair from the system's random source.
X25519KeyPair generateX25519KeyPair();

// The device's WireGuard key pairs, one per VPN identity, kept in the secure
// store as the base64 text of the private key. The entry survives sign-out.
class WireGuardKeys {
public:
    explicit WireGuardKeys(SecureStore& store);

    // "wg-private:" followed by the identity.
    static QString keyName(const QString& identity);

    // The stored pair; a missing entry, or one that is not 32 bytes, is
    // replaced by a new pair. A stored text that is not strict base64 fails
    // the call.
    Task<X25519KeyPair> keyPair(QString identity);
    // The public key in base64, after checking the identity.
    Task<QString> publicKey(QString identity);

private:
    SecureStore& m_store;
};

} // namespace zm::vpn
