#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QString>

namespace zm {

// The installation's P-256 signing key.
class DeviceKey {
public:
    virtual ~DeviceKey() = default;
    // Standard base64 (padded) of the 91-byte DER SubjectPublicKeyInfo.
    virtual Task<QString> publicKeySpkiBase64() = 0;
    // DER signature of a 32-byte digest (the digest is not hashed again).
    virtual Task<QByteArray> signDigest(QByteArray digest) = 0;
    // Replaces the key with a new one.
    virtual Task<void> regenerate() = 0;
};

} // namespace zm
