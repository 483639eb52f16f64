#pragma once

#include <QByteArray>

namespace zm {

// Cryptographically secure random bytes.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // Throws std::runtime_error when the source fails.
    virtual QByteArray bytes(int count) = 0;
};

// OpenSSL's RAND_bytes.
SecureRandom& systemRandom();

} // namespace zm
