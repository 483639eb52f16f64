/*
 * Sends the plan requests and parses their answers, except for a created order, which goes back as
 * raw JSON. Quotes and orders are signed, and only orders carry an idempotency key.
 */
#include "features/plans/data/plans_api.h"

namespace zm::plans {

// The task holds only a reference, so the caller must keep the api alive until it finishes.
Task<std::vector<PlanItem>> fetchPlans(data::ApiCalls& api) {
    const data::CallOptions options;
    const json::Json answer = co_await api.call(QStringLiteral("GET"), QStringLiteral("/v1/plans"), options);
    co_return parsePlanList(answer);
}

PlansApi::PlansApi(data::ApiSource api, std::function<QString()> newKey)
    : m_api(std::move(api))
    , m_orderKeys(std::move(newKey)) {}

Task<QuoteResult> PlansApi::quote(QString planCode) {
    data::CallOptions options;
    options.json = json::Json{{"plan_code", json::toStd(planCode)}};
    options.sign = true;
    // The source is asked on each call rather than once in the constructor.
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/plans/quote"), options);
    co_return QuoteResult::fromJson(answer);
}

// The strings are taken by value because they are used again after the await, when a caller's
// originals may be gone.
Task<json::Json> PlansApi::createOrder(QString quoteId, QString payMethod) {
    data::CallOptions options;
    options.json = json::Json{
        {"order_type", "PLAN"}, {"quote_id", json::toStd(quoteId)}, {"pay_method", json::toStd(payMethod)}};
    options.sign = true;
    options.idempotencyKey = m_orderKeys.keyFor(quoteId, payMethod);
    // Taken before the await, since this object may be destroyed during it; the cache is touched
    // afterwards only if the guard still holds.
    const auto guard = m_liveness.guard();
    const auto api = m_api();
    json::Json order = co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/orders"), options);
    // Only a created order retires the key; after a failure it stays for the retry.
    if (guard.alive())
        m_orderKeys.succeeded(quoteId, payMethod);
    co_return order;
}

} // namespace zm::plans
