#pragma once

#include "tools/service-standin/service_standin.h"

#include <set>

namespace zm::standin {

// The accounts the stand-in knows, for the sign-in endpoints. Handlers keep it
// under the stand-in's lock; tests change it through `withAuth`.
struct AuthBook {
    struct Device {
        Device(std::string id, std::string uid, std::string displayName, std::string model_ = {},
               std::string lastSeen = {})
            : deviceId(std::move(id))
            , deviceUid(std::move(uid))
            , name(std::move(displayName))
            , model(std::move(model_))
            , lastSeenAt(std::move(lastSeen)) {}
        std::string deviceId;
        std::string deviceUid;
        std::string name;
        std::string model;
        std::string lastSeenAt; // none when empty
    };
    struct Account {
        std::string accountNo;
        std::string address;
        std::string password;
        std::string secret;
        std::vector<Device> devices;
        int deviceLimit = 3;
    };
    struct Challenge {
        std::string id;
        std::string address;
        std::string amount;
        bool paid = false;
        // When above 0, the transfer is seen once this many polls were answered
        // "not seen yet".
        int pollsUntilPaid = 0;
    };
    // The `pollsUntilPaid` of the challenges started from now on.
    int resetPollsUntilPaid = 0;

    std::vector<Account> accounts;
    std::map<std::string, std::string> restoreTickets; // ticket → account number
    std::vector<Challenge> challenges;
    bool acceptAnyAddress = false; // the self-check's refused address included
    // Device uids the service refuses once with 40901 (an identity it has seen).
    std::set<std::string> knownDeviceUids;
    int serial = 0;
    // When set, "/v1/me" takes the account's plan from here (the commerce
    // endpoints set it, so a purchase or a redeemed card shows).
    std::function<Json(const std::string& accountNo)> entitlementOf;
    // When set, told in one line what a developer needs from the dev run: a
    // new account's key, a password reset waiting for its transfer.
    std::function<void(const std::string& line)> note;

    Account* byAddress(const std::string& address);
    Account* byAccount(const std::string& accountNo);
};

// "/v1/auth/address/register", "/v1/auth/address/login", "/v1/auth/restore",
// "/v1/auth/restore/replace-device", "/v1/auth/password-reset/start",
// "/v1/auth/password-reset/complete", "/v1/account/password", and "/v1/me".
std::vector<Endpoint> authEndpoints(std::shared_ptr<AuthBook> book);

// Dev run only: stands for the chain watcher seeing the transfer of a
// password reset, POST "/dev/password-resets/<address>/received", with or
// without a body: every reset of that registered address still waiting is
// seen. 204, or 40401 when none waits.
Endpoint markResetReceivedEndpoint(std::shared_ptr<AuthBook> book);

// Whether a text has the shape of a TRC20 address.
bool looksLikeTronAddress(const std::string& address);

} // namespace zm::standin
