/*
 * Holds the book's state in memory and leads each request to its endpoint. handle matches the path
 * against the route table and passes the match to run, which notes the calling device before the
 * endpoint does its work. Accounts come into being, with a sample history, the first time they are
 * asked for. Orders live in one shared map while each account keeps only their numbers, so both
 * places must be written together. The scripting calls, such as pay and setPrice, change the same
 * state that the endpoints read.
 */
#include "tools/service-standin/commerce/commerce_book.h"

#include "tools/service-standin/commerce/book_helpers.h"

#include <algorithm>

namespace zm::standin {
namespace {

constexpr std::int64_t kUsdt = 1'000'000;

} // namespace

CommerceBook::CommerceBook(std::function<std::int64_t()> now, AddressSigner signer)
    : m_now(std::move(now))
    , m_signer(std::move(signer)) {
    const std::int64_t gib = 1024LL * 1024 * 1024;
    // Prices are micro-units, so 9'900'000 is 9.90 USDT. A TIME plan must carry a duration and a
    // TRAFFIC plan a quota, because grantPlan dereferences them without a check.
    m_plans = {
        {"month", "月付会员", "TIME", 1, 9'900'000, 30, std::nullopt, 3, "推荐"},
        {"quarter", "季付会员", "TIME", 1, 26'900'000, 90, std::nullopt, 3, std::nullopt},
        {"year", "年付会员", "TIME", 1, 89'000'000, 365, std::nullopt, 5, std::nullopt},
        {"pro-month", "专业版月付", "TIME", 2, 15'900'000, 30, std::nullopt, 5, std::nullopt},
        {"traffic-100", "100 GB 流量包", "TRAFFIC", 0, 4'500'000, std::nullopt, 100 * gib, std::nullopt,
         std::nullopt},
        {"device-addon", "加一台设备", "ADDON", 0, 1'500'000, std::nullopt, std::nullopt, 1, std::nullopt},
    };
    // The values after the name are days, tier, device limit, unlimited and used.
    m_cards = {
        {"ZMWEEK-2024-0001", {"周卡", 7, 1, 3, false, false}},
        {"ZMMONTH-2024-0001", {"月卡", 30, 1, 3, false, false}},
        {"ZMYEAR-2024-0001", {"年卡", 365, 2, 5, true, false}},
    };
}

const std::vector<CommerceBook::Route>& CommerceBook::routes() {
    using B = CommerceBook;
    using R = ApiRequest;
    // Built once, on the first call. The POST and DELETE entries ask for the signature and the GET
    // entries do not; neither handle nor run tests that flag. The lambdas sit inside a member
    // function, which lets them call the private endpoint methods.
    static const std::vector<Route> kRoutes = {
        {"GET", "/v1/plans", false, [](B& b, const R&, const std::string&) { return b.listPlans(); }},
        {"POST", "/v1/plans/quote", true, [](B& b, const R& r, const std::string&) { return b.quote(r); }},
        {"POST", "/v1/orders", true, [](B& b, const R& r, const std::string&) { return b.createOrder(r); }},
        {"GET", "/v1/orders", false, [](B& b, const R& r, const std::string&) { return b.listOrders(r); }},
        {"GET", "/v1/orders/:id", false,
         [](B& b, const R& r, const std::string& id) { return b.readOrder(r, id); }},
        {"POST", "/v1/orders/:id/cancel", true,
         [](B& b, const R& r, const std::string& id) { return b.cancelOrder(r, id); }},
        {"GET", "/v1/balance/ledger", false,
         [](B& b, const R& r, const std::string&) { return b.ledger(r, false); }},
        {"GET", "/v1/entitlements/ledger", false,
         [](B& b, const R& r, const std::string&) { return b.ledger(r, true); }},
        {"POST", "/v1/redeem-codes", true, [](B& b, const R& r, const std::string&) { return b.redeem(r); }},
        {"GET", "/v1/devices", false, [](B& b, const R& r, const std::string&) { return b.listDevices(r); }},
        {"DELETE", "/v1/devices/:id", true,
         [](B& b, const R& r, const std::string& id) { return b.removeDevice(r, id); }},
        {"POST", "/v1/auth/logout", true, [](B& b, const R& r, const std::string&) { return b.logout(r); }},
        {"GET", "/v1/trial", false, [](B& b, const R& r, const std::string&) { return b.trialStatus(r); }},
        {"POST", "/v1/trial", true, [](B& b, const R& r, const std::string&) { return b.claimTrial(r); }},
        {"GET", "/v1/traffic/daily", false,
         [](B& b, const R& r, const std::string&) { return b.dailyTraffic(r); }},
        {"GET", "/v1/invite", false, [](B& b, const R& r, const std::string&) { return b.inviteInfo(r); }},
        {"POST", "/v1/invite/bind", true,
         [](B& b, const R& r, const std::string&) { return b.bindInvite(r); }},
        {"GET", "/v1/invite/rewards", false,
         [](B& b, const R& r, const std::string&) { return b.inviteRewards(r); }},
    };
    return kRoutes;
}

// A malformed path and an unknown one both give nullopt, so the caller cannot tell them apart.
std::optional<ApiReply> CommerceBook::handle(const ApiRequest& request) {
    const auto parts = splitPath(request.path);
    if (!parts)
        return std::nullopt;
    for (const Route& route : routes()) {
        // The result is dereferenced unchecked, so each pattern in the table must start with a
        // slash and hold only valid escapes. Both sides are compared decoded: "/v1/%6Frders"
        // matches "/v1/orders".
        const auto shape = splitPath(route.pattern);
        if (route.method != request.method || shape->size() != parts->size())
            continue;
        std::string id;
        bool matches = true;
        // An empty segment also matches ":id": "/v1/orders/" reaches readOrder with an empty id
        // and ends there as an unknown order.
        for (std::size_t i = 0; i < parts->size() && matches; ++i) {
            if ((*shape)[i] == ":id")
                id = (*parts)[i];
            else
                matches = (*shape)[i] == (*parts)[i];
        }
        if (matches)
            return run(route, request, id);
    }
    return std::nullopt;
}

ApiReply CommerceBook::run(const Route& route, const ApiRequest& request, const std::string& id) {
    // Runs before the endpoint, so even a request that ends in an error creates the account and
    // updates the device's last-seen time.
    touchDevice(account(request.accountNo), request.deviceId);
    return route.run(*this, request, id);
}

void CommerceBook::touchDevice(Account& acc, const std::string& deviceId) {
    if (deviceId.empty())
        return;
    for (auto& d : acc.devices)
        if (d.id == deviceId) {
            d.lastSeenAt = m_now();
            return;
        }
    // A device that signed in elsewhere than through addDevice.
    acc.devices.push_back({deviceId, "", "WINDOWS", "Windows PC", m_now(), m_now()});
}

CommerceBook::Account& CommerceBook::account(const std::string& accountNo) {
    // seed runs only on creation, so later calls leave the history alone. Map nodes do not move,
    // so the returned reference stays valid while other accounts are added.
    auto [it, created] = m_accounts.try_emplace(accountNo);
    if (created)
        seed(it->second, accountNo);
    return it->second;
}

void CommerceBook::seed(Account& acc, const std::string& accountNo) {
    const std::int64_t now = m_now();
    acc.createdAt = now - 3 * kDay;
    // A history long enough to page through: 24 movements, newest first.
    static const char* const kKinds[] = {"DEPOSIT", "INVITE_REWARD", "ADMIN_CREDIT", "EXCEPTION_CREDIT"};
    // Counts down from the oldest entry because addLedger puts each one in front; the last one
    // added, six hours old, ends up first. Six entries of 5 USDT and eighteen of 0.25 bring the
    // balance to 34.50.
    for (int i = 23; i >= 0; --i) {
        LedgerItem item;
        item.kind = kKinds[i % 4];
        item.at = now - (i + 1) * 6 * 3600;
        item.amountMicros = i % 4 == 0 ? 5 * kUsdt : 250'000;
        if (item.kind == "ADMIN_CREDIT")
            item.note = "客服补偿";
        acc.balanceMicros += *item.amountMicros;
        addLedger(acc.balanceLedger, item);
    }
    // Only a ledger line: the account's tier and plan expiry stay untouched, so entitlement still
    // reports NO_PLAN for a new account.
    LedgerItem expired;
    expired.kind = "EXPIRE";
    expired.at = now - 2 * kDay;
    expired.seconds = -7 * kDay;
    expired.note = "试用到期";
    addLedger(acc.entitlementLedger, expired);

    Reward example;
    example.id = "rw-example-" + accountNo;
    example.kind = "DAYS";
    example.status = "PENDING";
    example.days = 3;
    example.example = true;
    example.createdAt = now - kDay;
    example.releaseAt = now + 6 * kDay;
    acc.rewards.push_back(example);

    Order topup;
    // The year is followed by the running number plus 100000: number 26 in 2024 gives
    // "ZMT2024100026".
    topup.no = "ZMT" + utcDay(now - kDay).substr(0, 4) + std::to_string(100000 + ++m_sequence);
    topup.type = "TOPUP";
    topup.status = "COMPLETED";
    topup.payMethod = "USDT_TRC20";
    topup.network = "TRC20";
    topup.baseMicros = topup.payMicros = 5 * kUsdt;
    topup.createdAt = now - kDay;
    // Already in the past, but refreshed expires only PENDING orders, so this completed one keeps
    // its status.
    topup.expiresAt = topup.createdAt + 900;
    topup.completedAt = topup.createdAt + 120;
    topup.txHash = "9f1c7e0b52aa4d6f8e3b1c2d4a5f6e7d8c9b0a1f2e3d4c5b6a7f8e9d0c1b2a3f";
    // Appending keeps the newest-first order only because the list is still empty here.
    acc.orders.push_back(topup.no);
    m_orders[topup.no] = topup;
}

void CommerceBook::addLedger(std::vector<LedgerItem>& ledger, LedgerItem item) {
    // Replaces whatever id the caller set, which is why callers may pass an empty one. Inserting
    // in front keeps the ledger newest first, and paging hands items out in that order.
    item.id = "lg-" + std::to_string(++m_sequence);
    ledger.insert(ledger.begin(), std::move(item));
}

// The pointer leads into m_plans and would dangle if that vector were resized while it is held.
const CommerceBook::Plan* CommerceBook::findPlan(const std::string& code) const {
    for (const auto& plan : m_plans)
        if (plan.code == code)
            return &plan;
    return nullptr;
}

// Nullopt means the request is new, or has no key, and the caller should go on; otherwise the
// returned reply is final.
std::optional<ApiReply> CommerceBook::replay(Account& acc, const ApiRequest& request) {
    if (!request.idempotencyKey)
        return std::nullopt;
    // Method and path are part of the stored key, so one client key used on two endpoints does not
    // collide. remember must build it the same way.
    const auto it = acc.idempotent.find(request.method + " " + request.path + " " + *request.idempotencyKey);
    if (it == acc.idempotent.end())
        return std::nullopt;
    // Bodies are compared as serialized text. Whitespace in the request does not matter, but the
    // JSON type keeps member order, so the same members in another order count as a different
    // body.
    if (it->second.body != request.body.dump())
        return ApiReply::error(409, 40901, "请求与之前的操作不一致");
    return it->second.reply;
}

void CommerceBook::remember(Account& acc, const ApiRequest& request, const ApiReply& reply) {
    if (request.idempotencyKey)
        acc.idempotent[request.method + " " + request.path + " " + *request.idempotencyKey] = {
            request.body.dump(), reply};
}

// Applies a plan to the account and writes one entitlement ledger line. It takes no payment and
// does not check for an earlier grant, so callers must call it once per purchase.
void CommerceBook::grantPlan(Account& acc, const Plan& plan, const std::string& kind) {
    const std::int64_t now = m_now();
    LedgerItem item;
    item.kind = kind;
    item.at = now;
    item.note = plan.name;
    if (plan.type == "TIME") {
        // The same tier extends from the current expiry: with 10 days left, a 30-day plan ends 40
        // days from now. Another tier starts now, and the days left on the old one are dropped.
        // The max covers a plan that has already run out.
        const std::int64_t from = acc.tier == plan.tier ? std::max(now, acc.planExpiresAt) : now;
        acc.planExpiresAt = from + *plan.durationDays * kDay;
        acc.tier = plan.tier;
        // A time plan can raise the limit but not lower it: an account at 6 devices stays at 6
        // after buying a plan for 3.
        acc.deviceLimit = std::max<std::int64_t>(acc.deviceLimit, plan.deviceLimit.value_or(2));
        item.seconds = *plan.durationDays * kDay;
    } else if (plan.type == "TRAFFIC") {
        acc.quotaBytes += *plan.quotaBytes;
        item.bytes = *plan.quotaBytes;
    } else {
        // An add-on adds to the limit instead of setting it, so 2 devices become 3.
        acc.deviceLimit += plan.deviceLimit.value_or(1);
        item.devices = plan.deviceLimit.value_or(1);
    }
    addLedger(acc.entitlementLedger, item);
}

bool CommerceBook::pay(const std::string& orderNo, const std::string& amount) {
    const auto it = m_orders.find(orderNo);
    const auto micros = parseMicros(amount);
    if (it == m_orders.end() || !micros)
        return false;
    // Refreshing first turns an overdue order into EXPIRED, so a late transfer is refused.
    Order& order = refreshed(it->second);
    if (order.status != "PENDING")
        return false;
    order.txHash = "c0ffee" + std::to_string(1000000 + ++m_sequence) +
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495";
    ++order.version;
    // The comparison is on micro-units, so "9.9041" and "9.904100" are the same payment. On a
    // mismatch no plan is granted.
    if (*micros != order.payMicros) {
        order.status = "PAID";
        order.statusHint = "EXCEPTION_REVIEW";
        return true;
    }
    complete(order);
    return true;
}

// Puts a waiting order into CONFIRMING without granting anything; the reads in readOrder finish it
// later.
bool CommerceBook::markReceived(const std::string& orderNo) {
    const auto it = m_orders.find(orderNo);
    // refreshed changes the stored order in place, so an overdue one is marked EXPIRED here even
    // though the call returns false.
    if (it == m_orders.end() || refreshed(it->second).status != "PENDING")
        return false;
    Order& order = it->second;
    order.txHash = "c0ffee" + std::to_string(1000000 + ++m_sequence) +
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495";
    order.status = "CONFIRMING";
    order.confirmingShown = false;
    ++order.version;
    return true;
}

// Must run once per order, since each call grants the plan again; pay guards this by requiring
// PENDING and readOrder by requiring CONFIRMING.
void CommerceBook::complete(Order& order) {
    order.status = "COMPLETED";
    order.completedAt = m_now();
    ++order.version;
    // An order does not record its account, so the owner is found by searching the accounts' order
    // lists. An order whose plan code is not in the catalogue is completed without a grant.
    for (auto& [no, acc] : m_accounts)
        for (const auto& own : acc.orders)
            if (own == order.no)
                if (const Plan* plan = findPlan(order.planCode))
                    grantPlan(acc, *plan, "PURCHASE");
}

void CommerceBook::setPrice(const std::string& planCode, const std::string& price) {
    for (auto& plan : m_plans)
        if (plan.code == planCode) {
            // Text that does not parse keeps the old price, but the version still goes up, so
            // earlier quotes for the plan are refused either way.
            plan.priceMicros = parseMicros(price).value_or(plan.priceMicros);
            ++m_priceVersions[planCode];
        }
}

void CommerceBook::setBalance(const std::string& accountNo, const std::string& amount) {
    // Text that does not parse sets the balance to zero. No ledger line is written, so the ledger
    // no longer adds up to the balance.
    account(accountNo).balanceMicros = parseMicros(amount).value_or(0);
}

void CommerceBook::addDevice(const std::string& accountNo, Device device) {
    // A known id has its whole record replaced, times included, so the list holds no duplicates
    // from here.
    auto& devices = account(accountNo).devices;
    for (auto& d : devices)
        if (d.id == device.id) {
            d = device;
            return;
        }
    devices.push_back(std::move(device));
}

Json CommerceBook::entitlement(const std::string& accountNo) {
    const Account& acc = account(accountNo);
    Json e = {{"tier", acc.tier}, {"device_limit", acc.deviceLimit}};
    // A plan ending exactly now counts as expired. An expiry of zero means the account has not had
    // one, which separates NO_PLAN from EXPIRED.
    if (acc.planExpiresAt > m_now())
        e["expire_at"] = isoUtc(acc.planExpiresAt);
    else
        e["blocked_reason"] = acc.planExpiresAt ? "EXPIRED" : "NO_PLAN";
    return e;
}

// Derived from the account number alone, so the same account gets the same code without anything
// being stored.
std::string CommerceBook::inviteCodeOf(const std::string& accountNo) {
    static const char kAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    std::uint64_t h = 1469598103934665603ULL;
    // The cast keeps bytes above 127 from being sign-extended, which would change the hash on
    // platforms where char is signed.
    for (const char c : accountNo)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    std::string code;
    for (int i = 0; i < 6; ++i) {
        // The alphabet has 31 characters, without 0, 1, I, L and O; the two 31s here must change
        // along with it.
        code += kAlphabet[h % 31];
        h /= 31;
    }
    return code;
}

} // namespace zm::standin
