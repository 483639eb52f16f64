// Plans, quotes, orders, ledgers and redeem cards of the stand-in.
#include "tools/service-standin/commerce/book_helpers.h"
#include "tools/service-standin/commerce/commerce_book.h"

#include <algorithm>

namespace zm::standin {
namespace {

// Seconds a quote can be used for; createOrder still accepts it in the very second it expires.
constexpr std::int64_t kQuoteSeconds = 900;
constexpr std::int64_t kPaySeconds = 900;
// Limits USDT orders only: an account with five unpaid ones can still pay from its balance.
constexpr int kMaxPending = 5;

ApiReply badRequest(const std::string& what) {
    return ApiReply::error(400, 40001, what + " 无效");
}

// A TRON-style address that differs per order.
std::string addressFor(std::int64_t seed) {
    // Yields 34 characters, a "T" and 33 drawn from the Base58 alphabet, and the same seed gives
    // the same text. No checksum is computed, so it only has the shape of an address.
    static const char kBase58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::uint64_t x = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(seed + 7);
    std::string out = "T";
    for (int i = 0; i < 33; ++i) {
        // A xorshift step, whose state must not be zero or it would stay zero; the positive
        // running numbers passed in as seeds keep it nonzero. The multiplication below shapes the
        // output only and does not feed back into x.
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        out += kBase58[(x * 2685821657736338717ULL) % 58];
    }
    return out;
}

} // namespace

ApiReply CommerceBook::listPlans() {
    Json list = Json::array();
    for (const auto& plan : m_plans) {
        Json p = {{"code", plan.code},
                  {"name", plan.name},
                  {"type", plan.type},
                  {"tier", plan.tier},
                  {"list_price", formatMicros(plan.priceMicros)}};
        // These three members are present for each plan, as null when they do not apply, while
        // badge is left out altogether when there is none.
        p["duration_days"] = plan.durationDays ? Json(*plan.durationDays) : Json(nullptr);
        p["quota_bytes"] = plan.quotaBytes ? Json(*plan.quotaBytes) : Json(nullptr);
        p["device_limit"] = plan.deviceLimit ? Json(*plan.deviceLimit) : Json(nullptr);
        if (plan.badge)
            p["badge"] = *plan.badge;
        list.push_back(p);
    }
    return ApiReply::ok({{"plans", list}});
}

// Fixes the plan's price for the account and stores it under a new id that createOrder consumes.
// Nothing on the account's plan or balance changes.
ApiReply CommerceBook::quote(const ApiRequest& request) {
    const std::string* code = textOf(request.body, "plan_code");
    if (!code)
        return badRequest("plan_code");
    const Plan* plan = findPlan(*code);
    if (!plan)
        return ApiReply::error(404, 40401, "套餐不存在");
    Account& acc = account(request.accountNo);
    const std::int64_t now = m_now();
    const bool active = acc.planExpiresAt > now;
    std::string change = "NEW";
    std::optional<std::int64_t> newExpiry;
    if (plan->type == "TRAFFIC") {
        change = "TRAFFIC_PACK";
    } else if (plan->type != "TIME") {
        change = "ADDON";
    } else {
        // This has to follow the same rule as grantPlan, or the promised expiry would differ from
        // the granted one. With 10 days left on the same tier, a 30-day plan is a RENEW ending in
        // 40 days; on another tier it is a TIER_CHANGE ending in 30.
        change = !active ? "NEW" : (acc.tier == plan->tier ? "RENEW" : "TIER_CHANGE");
        newExpiry = (active && acc.tier == plan->tier ? acc.planExpiresAt : now) + *plan->durationDays * kDay;
    }
    Quote q;
    q.id = "qt-" + std::to_string(++m_sequence);
    q.planCode = plan->code;
    q.account = request.accountNo;
    q.priceMicros = plan->priceMicros;
    q.expiresAt = now + kQuoteSeconds;
    // The lookup creates version 0 for a plan that has not been repriced. createOrder compares
    // this number, not the price, so a price changed and then set back still voids the quote.
    q.priceVersion = m_priceVersions[plan->code];
    m_quotes[q.id] = q;

    // Json::array makes the outer braces a list holding one object with label and amount.
    Json lines = Json::array({{{"label", plan->name}, {"amount", formatMicros(plan->priceMicros)}}});
    Json data = {{"quote_id", q.id},
                 {"plan", {{"code", plan->code}, {"name", plan->name}}},
                 {"change_type", change},
                 {"base_amount", formatMicros(plan->priceMicros)},
                 {"lines", lines},
                 {"new_expire_at", newExpiry ? Json(isoUtc(*newExpiry)) : Json(nullptr)},
                 {"balance_available", formatMicros(acc.balanceMicros)},
                 {"expires_at", isoUtc(q.expiresAt)}};
    return ApiReply::ok(data);
}

// Turns a quote into an order. A balance payment completes at once, while a USDT payment leaves
// the order PENDING until the transfer is reported through pay or markReceived.
ApiReply CommerceBook::createOrder(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    if (!request.idempotencyKey)
        return badRequest("Idempotency-Key");
    // Must come before the quote checks: the first success marks the quote used, so a client
    // repeating its request would otherwise get the 410 instead of its order.
    if (auto repeated = replay(acc, request))
        return *repeated;
    const std::string* type = textOf(request.body, "order_type");
    const std::string* quoteId = textOf(request.body, "quote_id");
    const std::string* method = textOf(request.body, "pay_method");
    if (!type || *type != "PLAN" || !quoteId || !method || (*method != "BALANCE" && *method != "USDT_TRC20"))
        return badRequest("订单参数");
    const std::int64_t now = m_now();
    const auto q = m_quotes.find(*quoteId);
    // An unknown quote, another account's, a used one and an overdue one get the same answer.
    if (q == m_quotes.end() || q->second.account != request.accountNo || q->second.used ||
        q->second.expiresAt < now)
        return ApiReply::error(410, 41001, "报价已过期");
    if (q->second.priceVersion != m_priceVersions[q->second.planCode])
        return ApiReply::error(422, 42202, "价格已变化");
    // Each order is refreshed before it is counted, so overdue ones no longer take up a place.
    int pending = 0;
    for (const auto& no : acc.orders)
        pending += refreshed(m_orders[no]).status == "PENDING";
    if (*method == "USDT_TRC20" && pending >= kMaxPending)
        return ApiReply::error(409, 40906, "待支付订单过多");
    // Dereferenced without a check: the quote was made from a catalogue plan, and setPrice changes
    // prices without removing plans.
    const Plan& plan = *findPlan(q->second.planCode);
    // Refused before the quote is marked used, so the same quote works again once the balance is
    // enough.
    if (*method == "BALANCE" && acc.balanceMicros < q->second.priceMicros)
        return ApiReply::error(402, 40201, "余额不足");

    // The checks are done, and from here on the order goes through.
    Order order;
    // Takes the digits out of the UTC day: on 2024-05-01 with running number 40, this gives
    // "ZM2024050110040".
    order.no = "ZM" + utcDay(now).substr(0, 4) + utcDay(now).substr(5, 2) + utcDay(now).substr(8, 2) +
               std::to_string(10000 + ++m_sequence);
    order.type = "PLAN";
    order.payMethod = *method;
    order.planCode = plan.code;
    order.planName = plan.name;
    order.baseMicros = q->second.priceMicros;
    order.createdAt = now;
    order.expiresAt = now + kPaySeconds;
    q->second.used = true;
    if (*method == "BALANCE") {
        acc.balanceMicros -= order.baseMicros;
        // The empty id is filled in by addLedger. The amount is negative because the ledger
        // records the change to the balance.
        addLedger(acc.balanceLedger, {"", "PURCHASE", now, -order.baseMicros, {}, {}, {}, plan.name});
        order.payMicros = order.baseMicros;
        order.status = "COMPLETED";
        order.completedAt = now;
        grantPlan(acc, plan,
                  plan.type == "TIME" ? "PURCHASE"
                                      : (plan.type == "TRAFFIC" ? "TRAFFIC_PACK" : "DEVICE_ADDON"));
    } else {
        // The identifying tail tells payments of the same price apart.
        order.payMicros = order.baseMicros + (m_sequence % 97 + 1) * 100;
        // The tail runs from 0.0001 to 0.0097 USDT: with running number 40 it is 41 * 100
        // micro-units, so a 9.90 plan asks for 9.9041. pay completes the order only for exactly
        // that amount.
        order.status = "PENDING";
        order.network = "TRC20";
        // Uses the running number already in the order number; nothing in this branch advances it
        // in between.
        order.address = addressFor(m_sequence);
    }
    acc.orders.insert(acc.orders.begin(), order.no);
    m_orders[order.no] = order;
    ApiReply reply = ApiReply::ok(orderJson(order));
    // Only a successful order is remembered, so a refused request can be retried under the same
    // key. The stored reply is a snapshot: a repeat still shows PENDING after the order has been
    // paid.
    remember(acc, request, reply);
    return reply;
}

// No timer expires orders; it happens here on access, so code that looks at a status must come
// through this first. The order can still be paid in the second it expires. The version goes up so
// that the entity tag changes.
CommerceBook::Order& CommerceBook::refreshed(Order& order) {
    if (order.status == "PENDING" && order.expiresAt < m_now()) {
        order.status = "EXPIRED";
        ++order.version;
    }
    return order;
}

Json CommerceBook::orderJson(const Order& o) const {
    Json j = {{"order_no", o.no},
              {"order_type", o.type},
              {"status", o.status},
              {"status_hint", o.statusHint ? Json(*o.statusHint) : Json(nullptr)},
              {"pay_method", o.payMethod},
              {"plan_name", o.planName.empty() ? Json(nullptr) : Json(o.planName)},
              {"base_amount", formatMicros(o.baseMicros)},
              {"pay_amount", formatMicros(o.payMicros)}};
    if (!o.network.empty())
        j["network"] = o.network;
    // Orders paid from the balance and the seeded top-up have no address, so they carry no proof
    // either.
    if (!o.address.empty()) {
        j["receive_address"] = o.address;
        // The signature covers the network, the address and the expiry in Unix seconds.
        // valid_until must carry that same number, not the formatted time, for a client to check
        // it.
        j["address_proof"] = {{"key_id", m_signer.keyId()},
                              {"valid_until", o.expiresAt},
                              {"signature", m_signer.sign(o.network, o.address, o.expiresAt)}};
    }
    j["chain"] = o.txHash ? Json{{"tx_hash", *o.txHash}} : Json(nullptr);
    j["fulfillment_result"] = o.fulfillment ? Json(*o.fulfillment) : Json(nullptr);
    j["expires_at"] = isoUtc(o.expiresAt);
    j["completed_at"] = o.completedAt ? Json(isoUtc(*o.completedAt)) : Json(nullptr);
    j["created_at"] = isoUtc(o.createdAt);
    j["server_time"] = isoUtc(m_now());
    return j;
}

ApiReply CommerceBook::listOrders(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    // Pointers avoid copying the orders, and they hold because map nodes do not move.
    std::vector<Order*> orders;
    for (const auto& no : acc.orders)
        orders.push_back(&refreshed(m_orders[no]));
    return pageOf(orders, request, [&](const Order* o) { return orderJson(*o); });
}

ApiReply CommerceBook::readOrder(const ApiRequest& request, const std::string& orderNo) {
    Account& acc = account(request.accountNo);
    // Must precede the m_orders lookup, which would create an empty order for an unknown number.
    // Another account's order gets the same 404.
    if (std::find(acc.orders.begin(), acc.orders.end(), orderNo) == acc.orders.end())
        return ApiReply::error(404, 40401, "订单不存在");
    Order& order = refreshed(m_orders[orderNo]);
    // A received payment is confirmed once the client has seen it confirming.
    if (order.status == "CONFIRMING" && order.confirmingShown)
        complete(order);
    else if (order.status == "CONFIRMING")
        order.confirmingShown = true;
    // Built after the status change above. A received payment at version 2 is shown as CONFIRMING
    // under a tag ending in ".2"; the next read completes it, the version becomes 3, and a client
    // sending the old tag gets the full order instead of a 304.
    const std::string tag = "\"" + order.no + "." + std::to_string(order.version) + "\"";
    // A request without the header compares unequal and gets the full reply. server_time is not
    // part of the tag, so a 304 does not refresh it.
    if (request.ifNoneMatch == tag)
        return ApiReply::notModified(tag);
    ApiReply reply = ApiReply::ok(orderJson(order));
    reply.etag = tag;
    return reply;
}

ApiReply CommerceBook::cancelOrder(const ApiRequest& request, const std::string& orderNo) {
    Account& acc = account(request.accountNo);
    if (std::find(acc.orders.begin(), acc.orders.end(), orderNo) == acc.orders.end())
        return ApiReply::error(404, 40401, "订单不存在");
    if (!request.idempotencyKey)
        return badRequest("Idempotency-Key");
    Order& order = refreshed(m_orders[orderNo]);
    // A cancelled order is let through, so repeating the call gives the order again instead of an
    // error, and the version stays as it was. An order that refreshed has just expired is refused.
    if (order.status != "PENDING" && order.status != "CANCELLED")
        return ApiReply::error(409, 40907, "订单当前状态不能取消");
    if (order.status == "PENDING") {
        order.status = "CANCELLED";
        ++order.version;
    }
    return ApiReply::ok(orderJson(order));
}

ApiReply CommerceBook::ledger(const ApiRequest& request, bool entitlements) {
    Account& acc = account(request.accountNo);
    // One formatter serves both ledgers: the optional members that are set decide which deltas
    // appear.
    return pageOf(entitlements ? acc.entitlementLedger : acc.balanceLedger, request, [](const LedgerItem& e) {
        Json j = {{"id", e.id}, {"kind", e.kind}, {"created_at", isoUtc(e.at)}};
        // formatMicros writes the minus itself, so only the plus is added here: "+5.00" and
        // "-9.90".
        if (e.amountMicros)
            j["amount"] = (*e.amountMicros > 0 ? "+" : "") + formatMicros(*e.amountMicros);
        if (e.seconds)
            j["seconds_delta"] = *e.seconds;
        if (e.bytes)
            j["bytes_delta"] = *e.bytes;
        if (e.devices)
            j["devices_delta"] = *e.devices;
        if (e.note)
            j["note"] = *e.note;
        return j;
    });
}

ApiReply CommerceBook::redeem(const ApiRequest& request) {
    const std::string* code = textOf(request.body, "code");
    if (!code)
        return badRequest("code");
    const auto card = m_cards.find(*code);
    if (card == m_cards.end())
        return ApiReply::error(404, 40401, "兑换码不存在");
    // Cards belong to the book, not to an account, so one used by any account is spent for the
    // others too.
    if (card->second.used)
        return ApiReply::error(409, 40902, "已使用");
    card->second.used = true;
    Account& acc = account(request.accountNo);
    const std::int64_t now = m_now();
    // Taken before the tier and expiry are overwritten, since the reply reports it as well. A
    // 7-day card on the same tier with 10 days left ends in 17 days; on another tier it ends in 7
    // and the old days are lost.
    const bool extended = acc.planExpiresAt > now && acc.tier == card->second.tier;
    acc.planExpiresAt = (extended ? acc.planExpiresAt : now) + card->second.days * kDay;
    acc.tier = card->second.tier;
    // As in grantPlan, a card does not lower a higher limit. The reply below shows the card's own
    // limit, which can be less than the account's.
    acc.deviceLimit = std::max<std::int64_t>(acc.deviceLimit, card->second.deviceLimit);
    addLedger(acc.entitlementLedger,
              {"", "ADMIN_ADJUST", now, {}, card->second.days * kDay, {}, {}, card->second.name});
    return ApiReply::ok({{"card_name", card->second.name},
                         {"duration_days", card->second.days},
                         {"tier", card->second.tier},
                         {"device_limit", card->second.deviceLimit},
                         {"unlimited_traffic", card->second.unlimited},
                         {"extended", extended},
                         {"expire_at", isoUtc(acc.planExpiresAt)}});
}

} // namespace zm::standin
