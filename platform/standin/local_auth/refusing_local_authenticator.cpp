#include "platform/standin/local_auth/refusing_local_authenticator.h"

namespace zm {

Task<bool> RefusingLocalAuthenticator::authenticate(LocalAuthRequest) {
    co_return false;
}

} // namespace zm
