/*
 * Fills byte arrays from OpenSSL's generator through one stateless object shared by its callers.
 */
#include "core/security/secure_random.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace zm {
namespace {

class OpenSslRandom final : public SecureRandom {
public:
    QByteArray bytes(int count) override {
        if (count < 0)
            throw std::invalid_argument("negative random byte count");
        QByteArray out(count, Qt::Uninitialized);
        // Only a return of 1 means the buffer was filled; otherwise the throw keeps its
        // uninitialised bytes from the caller.
        if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
            throw std::runtime_error("secure random source failed");
        return out;
    }
};

} // namespace

// Constructed on first call, which C++ makes thread-safe; callers must not delete it.
SecureRandom& systemRandom() {
    static OpenSslRandom random;
    return random;
}

} // namespace zm
