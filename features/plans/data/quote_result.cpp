/*
 * Parses a quote, including its nested plan and price lines, under one error message. Amounts stay
 * text as the service sent them, so no rounding can creep in.
 */
#include "features/plans/data/quote_result.h"

#include "features/common/data/service_json.h"

namespace zm::plans {

using namespace data;

QuoteResult QuoteResult::fromJson(const Json& value) {
    const QString message = QStringLiteral("报价数据无效");
    const ObjectReader r(value, message);
    QuoteResult q;
    q.quoteId = r.text("quote_id");
    q.name = ObjectReader(r.object("plan"), message).text("name");
    q.changeType = r.text("change_type");
    q.baseAmount = r.text("base_amount");
    for (const Json& item : r.array("lines")) {
        const ObjectReader line(item, message);
        q.lines.push_back({line.text("label"), line.text("amount")});
    }
    // Stays empty when the quote brings no new expiry.
    q.newExpireAt = optionalDateTime(r, "new_expire_at");
    q.balanceAvailable = r.text("balance_available");
    // Read only as a check; the quote's own expiry is not stored.
    dateTime(r, "expires_at");
    return q;
}

} // namespace zm::plans
