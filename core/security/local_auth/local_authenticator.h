#pragma once

#include "core/async/task.h"

#include <QString>

#include <memory>

namespace zm {

// How the operating system is asked to verify the user.
struct LocalAuthRequest {
    QString reason;                   // shown to the user
    bool useErrorDialogs = true;      // the system may show its own error dialogs
    bool stickyAuth = false;          // keep the request while the app is in the background
    bool sensitiveTransaction = true; // ask for explicit confirmation
    bool biometricOnly = false;       // false: any method of the system (PIN, password)
};

// The operating system's user verification (Windows Hello consent). Answers
// true only for a verified user; a facility that is not available throws.
class LocalAuthenticator {
public:
    virtual ~LocalAuthenticator() = default;
    virtual Task<bool> authenticate(LocalAuthRequest request) = 0;
};

// A new handle of this platform's user verification; each platform's seam
// library defines it.
std::shared_ptr<LocalAuthenticator> makePlatformLocalAuthenticator();

} // namespace zm
