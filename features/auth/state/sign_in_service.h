#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"
#include "features/auth/data/auth_api.h"

#include <QString>

namespace zm::auth {

// What the sign-in screens ask of the session. The app's goes to the session
// controller; a screen never builds a request itself.
class SignInService {
public:
    virtual ~SignInService() = default;
    virtual Task<void> loginWithPassword(QString address, QString password) = 0;
    virtual Task<void> registerWithAddress(QString address, QString password) = 0;
    virtual Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId) = 0;
    virtual Task<void> restore(QString accountSecret) = 0;
    virtual Task<ResetChallenge> startPasswordReset(QString address) = 0;
    virtual Task<void> completePasswordReset(QString challengeId, QString newPassword) = 0;
    virtual Task<void> changePassword(QString oldPassword, QString newPassword) = 0;
    // Waits for the invitation hint of a registration; its value is not used.
    virtual Task<void> inviteHint() = 0;
};

extern const Provider<SignInService> signInServiceProvider;

} // namespace zm::auth
