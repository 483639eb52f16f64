#pragma once

#include "core/async/guard.h"
#include "core/security/uuid.h"
#include "features/common/data/api_calls.h"
#include "features/plans/data/order_key_cache.h"
#include "features/plans/data/plan_item.h"
#include "features/plans/data/quote_result.h"

namespace zm::plans {

// The purchasable plans of the service.
Task<std::vector<PlanItem>> fetchPlans(data::ApiCalls& api);

// Quotes and order creation. Lives as long as the app, so the order-key cache
// does: a failed creation retried with the same quote and pay method carries
// the same idempotency key.
class PlansApi {
public:
    explicit PlansApi(data::ApiSource api, std::function<QString()> newKey = &newUuidV4);

    Task<QuoteResult> quote(QString planCode);
    // The created order object, unparsed. payMethod: "USDT_TRC20" or "BALANCE".
    Task<json::Json> createOrder(QString quoteId, QString payMethod);

private:
    data::ApiSource m_api;
    OrderKeyCache m_orderKeys;
    Liveness m_liveness;
};

} // namespace zm::plans
