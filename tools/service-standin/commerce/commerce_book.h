#pragma once

#include "tools/service-standin/commerce/address_signer.h"
#include "tools/service-standin/commerce/commerce_api.h"

#include <functional>
#include <map>
#include <set>

namespace zm::standin {

// The state of the stand-in's commerce and account endpoints, all in one
// place: the plan catalogue, per-account plans, balances, orders, ledgers,
// trials, invitations and devices, and the redeem cards. Time comes from the
// given clock (Unix seconds) so tests can move it. Not thread-safe: the
// server calls it from one thread.
class CommerceBook {
public:
    struct Plan {
        std::string code, name, type; // "TIME", "TRAFFIC", "ADDON"
        int tier = 0;
        std::int64_t priceMicros = 0;
        std::optional<std::int64_t> durationDays, quotaBytes, deviceLimit;
        std::optional<std::string> badge;
    };
    struct Device {
        std::string id, displayName, platform, model;
        std::int64_t createdAt = 0, lastSeenAt = 0;
    };
    struct RedeemCard {
        std::string name;
        int days = 0, tier = 0, deviceLimit = 0;
        bool unlimited = false, used = false;
    };

    explicit CommerceBook(std::function<std::int64_t()> now,
                          AddressSigner signer = AddressSigner::standinTestKey());

    // One endpoint: its method, its path pattern (":id" names the one
    // variable segment), whether it wants the device signature, and its work.
    struct Route {
        std::string method;
        std::string pattern;
        bool signedRequest = false;
        std::function<ApiReply(CommerceBook&, const ApiRequest&, const std::string& id)> run;
    };
    static const std::vector<Route>& routes();

    // The endpoint of the request, or nullopt when it is not one of these.
    std::optional<ApiReply> handle(const ApiRequest& request);
    // Runs one route for a request the server already matched and authenticated.
    ApiReply run(const Route& route, const ApiRequest& request, const std::string& id);

    // --- scripting for tests and the dev run ---
    // A transfer of `amount` to the order's address: the exact amount
    // completes it, another amount leaves it paid under review. False when
    // the order is unknown or not waiting.
    bool pay(const std::string& orderNo, const std::string& amount);
    // A new list price: quotes made before it are refused as changed.
    void setPrice(const std::string& planCode, const std::string& price);
    void setBalance(const std::string& accountNo, const std::string& amount);
    void setTrialEnabled(bool enabled) { m_trialEnabled = enabled; }
    void addRedeemCode(const std::string& code, RedeemCard card) { m_cards[code] = card; }
    // Devices as the sign-in registered them; the list reads these.
    void addDevice(const std::string& accountNo, Device device);
    // The account's device limit, which purchases raise.
    std::int64_t deviceLimit(const std::string& accountNo) { return account(accountNo).deviceLimit; }
    void setDeviceLimit(const std::string& accountNo, std::int64_t limit) {
        account(accountNo).deviceLimit = limit;
    }
    // Called after a device was removed or signed out (the server ends its sessions).
    std::function<void(const std::string& accountNo, const std::string& deviceId)> onDeviceGone;
    // The invitation code an account shares.
    std::string inviteCodeOf(const std::string& accountNo);
    // The account's plan as the account summary shows it: tier, device
    // limit, and the expiry or why there is no plan.
    Json entitlement(const std::string& accountNo);
    const std::vector<Plan>& plans() const { return m_plans; }

private:
    struct Quote {
        std::string id, planCode, account;
        std::int64_t priceMicros = 0, expiresAt = 0;
        int priceVersion = 0;
        bool used = false;
    };
    struct Order {
        std::string no, type, status, payMethod, planCode, planName, network, address;
        std::optional<std::string> statusHint, txHash, fulfillment;
        std::int64_t baseMicros = 0, payMicros = 0, createdAt = 0, expiresAt = 0;
        std::optional<std::int64_t> completedAt;
        int version = 1;
    };
    struct LedgerItem {
        std::string id, kind;
        std::int64_t at = 0;
        std::optional<std::int64_t> amountMicros, seconds, bytes, devices;
        std::optional<std::string> note;
    };
    struct Reward {
        std::string id, kind, status;
        std::optional<std::int64_t> days, bytes, amountMicros, releaseAt;
        bool example = false;
        std::int64_t createdAt = 0;
    };
    struct Remembered {
        std::string body;
        ApiReply reply;
    };
    struct Account {
        std::int64_t createdAt = 0;
        std::int64_t balanceMicros = 0;
        int tier = 0;
        std::int64_t planExpiresAt = 0, deviceLimit = 2, quotaBytes = 0;
        std::optional<std::int64_t> trialEndsAt;                  // set once claimed
        std::vector<std::string> orders;                          // newest first
        std::vector<LedgerItem> balanceLedger, entitlementLedger; // newest first
        std::vector<Device> devices;
        std::optional<std::string> boundTo;
        std::vector<Reward> rewards;                  // newest first
        std::map<std::string, Remembered> idempotent; // key → first answer
    };

    Account& account(const std::string& accountNo);
    Order& refreshed(Order& order);
    Json orderJson(const Order& order) const;
    void grantPlan(Account& acc, const Plan& plan, const std::string& kind);
    void addLedger(std::vector<LedgerItem>& ledger, LedgerItem item);
    // A request repeated with its idempotency key gets the first answer; the
    // same key with another body is a conflict.
    void touchDevice(Account& acc, const std::string& deviceId);
    std::optional<ApiReply> replay(Account& acc, const ApiRequest& request);
    void remember(Account& acc, const ApiRequest& request, const ApiReply& reply);
    void seed(Account& acc, const std::string& accountNo);
    const Plan* findPlan(const std::string& code) const;

    // Routes of commerce_routes.cpp.
    ApiReply listPlans();
    ApiReply quote(const ApiRequest& request);
    ApiReply createOrder(const ApiRequest& request);
    ApiReply listOrders(const ApiRequest& request);
    ApiReply readOrder(const ApiRequest& request, const std::string& orderNo);
    ApiReply cancelOrder(const ApiRequest& request, const std::string& orderNo);
    ApiReply ledger(const ApiRequest& request, bool entitlements);
    ApiReply redeem(const ApiRequest& request);
    // Routes of account_routes.cpp.
    ApiReply listDevices(const ApiRequest& request);
    ApiReply removeDevice(const ApiRequest& request, const std::string& deviceId);
    ApiReply logout(const ApiRequest& request);
    ApiReply trialStatus(const ApiRequest& request);
    ApiReply claimTrial(const ApiRequest& request);
    ApiReply dailyTraffic(const ApiRequest& request);
    ApiReply inviteInfo(const ApiRequest& request);
    ApiReply bindInvite(const ApiRequest& request);
    ApiReply inviteRewards(const ApiRequest& request);

    std::function<std::int64_t()> m_now;
    AddressSigner m_signer;
    std::vector<Plan> m_plans;
    std::map<std::string, int> m_priceVersions;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, Quote> m_quotes;
    std::map<std::string, Order> m_orders;
    std::map<std::string, RedeemCard> m_cards;
    std::set<std::string> m_trialInstalls;
    bool m_trialEnabled = true;
    std::int64_t m_sequence = 0;
};

} // namespace zm::standin
