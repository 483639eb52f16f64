#pragma once

#include "core/security/device_key.h"
#include "core/security/secure_random.h"

#include <memory>

namespace zm {

class SecureStore;

// The device key kept as a scalar in the secure store. The scalar is loaded
// (or created) on first use and cached; loading, creation and replacement run
// one after another, so concurrent first uses share one key. Errors of the
// store reach the caller; a damaged or out-of-range stored value is replaced
// by a new key.
class SoftwareDeviceKey final : public DeviceKey {
public:
    // The secure-store entry holding d as lower-case hexadecimal.
    static constexpr const char* kStoreKey = "device_key_p256_v1";

    // The store and the random source must outlive every operation started.
    explicit SoftwareDeviceKey(SecureStore& store, SecureRandom& random = systemRandom());
    ~SoftwareDeviceKey() override;

    Task<QString> publicKeySpkiBase64() override;
    Task<QByteArray> signDigest(QByteArray digest) override;
    Task<void> regenerate() override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zm
