#pragma once

#include "core/security/local_auth/local_authenticator.h"

namespace zm {

// Where the system has no user verification the app can ask, nobody is
// verified: every request is refused, so guarded actions fail closed.
class RefusingLocalAuthenticator final : public LocalAuthenticator {
public:
    Task<bool> authenticate(LocalAuthRequest request) override;
};

} // namespace zm
