#pragma once

#include "core/async/task.h"

#include <QString>

#include <memory>

namespace zm {
class LocalAuthenticator;
}

namespace zm::account {

// The idempotency key of removing one device: a version-5 UUID of
// "zomel:device:remove:" + id in the URL namespace, so every attempt to remove
// the same device carries the same key.
QString deviceRemovalKey(const QString& deviceId);

// Asks the operating system to verify the user before a device is removed.
class DeviceRemovalAuthenticator {
public:
    explicit DeviceRemovalAuthenticator(std::shared_ptr<LocalAuthenticator> facility);

    // True only when the user was verified; the facility's own failure
    // (nothing set up, not available) reaches the caller.
    Task<bool> confirmIdentity();

private:
    std::shared_ptr<LocalAuthenticator> m_facility;
};

} // namespace zm::account
