#include "features/plans/data/quote_result.h"

#include "features/common/data/service_json.h"

namespace zm::plans {

using namespace data;

QuoteResult QuoteResult::fromJson(const Json& value) {
    const QString message = QStringLiteral("报价数据无效");
    const ObjectReader r(value, message);
    requireKeys(
        r, {"quote_id", "plan", "change_type", "base_amount", "lines", "balance_available", "expires_at"},
        {"new_expire_at"}, Scope::answer);
    QuoteResult q;
    q.quoteId = r.text("quote_id", 1, kMaxIdLength);
    const ObjectReader plan(r.object("plan"), message);
    requireKeys(plan, {"name"}, {"code"});
    q.name = plan.text("name", 1, kMaxNameLength);
    if (plan.has("code"))
        plan.text("code", 1, kMaxIdLength);
    q.changeType = r.text("change_type", 1, kMaxIdLength);
    q.baseAmount = decimal(r, "base_amount");
    for (const Json& item : r.array("lines")) {
        const ObjectReader line(item, message);
        requireKeys(line, {"label", "amount"}, {});
        q.lines.push_back({line.text("label", 1, kMaxNameLength), decimal(line, "amount", Sign::signed_)});
    }
    q.newExpireAt = optionalDateTime(r, "new_expire_at");
    q.balanceAvailable = decimal(r, "balance_available");
    dateTime(r, "expires_at");
    return q;
}

} // namespace zm::plans
