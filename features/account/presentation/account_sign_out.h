#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"

namespace zm::account {

// The steps of signing this device out, in the order the account screen
// runs them. The app's reaches the connection controller, the engine, the
// account API and the session controller.
class AccountSignOut {
public:
    virtual ~AccountSignOut() = default;
    // Disposes the connection controller: a live tunnel is disconnected and
    // a leased line released.
    virtual void resetConnection() = 0;
    virtual Task<void> disconnectEngine() = 0;
    // Tells the service that this device signs out.
    virtual Task<void> logoutDevice() = 0;
    // Clears the connection state and the stored session.
    virtual Task<void> signOut() = 0;
    // Drops the account summary and the device list.
    virtual void dropAccountData() = 0;
};

extern const Provider<AccountSignOut> accountSignOutProvider;

} // namespace zm::account
