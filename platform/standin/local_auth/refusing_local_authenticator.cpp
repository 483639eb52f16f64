/*
 * Answers every local authentication request with false without looking at it, and supplies that
 * authenticator through makePlatformLocalAuthenticator.
 */
#include "platform/standin/local_auth/refusing_local_authenticator.h"

namespace zm {

Task<bool> RefusingLocalAuthenticator::authenticate(LocalAuthRequest) {
    co_return false;
}

std::shared_ptr<LocalAuthenticator> makePlatformLocalAuthenticator() {
    return std::make_shared<RefusingLocalAuthenticator>();
}

} // namespace zm
