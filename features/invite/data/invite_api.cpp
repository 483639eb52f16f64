/*
 * Sends the three invitation requests and turns their JSON answers into typed results. Each method
 * takes the API from m_api at call time, awaits one request and parses what comes back, so a
 * malformed answer surfaces as the parser's exception.
 */
#include "features/invite/data/invite_api.h"

#include "features/common/data/page_query.h"
#include "features/invite/data/invite_code.h"

#include <stdexcept>

namespace zm::invite {

Task<InviteInfo> InviteApi::info() {
    const data::CallOptions options;
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/invite"), options);
    co_return InviteInfo::fromJson(answer);
}

// The parsed code is sent, not the raw text: " zminvite:abc234" goes out as "ABC234". The method
// must match in exact upper case. This is the one request here that is signed and carries an
// idempotency key.
Task<InviteBindResult> InviteApi::bind(QString text, QString idempotencyKey, QString method) {
    const auto code = parseInviteCode(text);
    if (!code || (method != QLatin1String("MANUAL") && method != QLatin1String("CLIPBOARD")))
        throw std::invalid_argument("Invalid invite payload");
    data::CallOptions options;
    options.json = json::Json{{"code", json::toStd(*code)}, {"method", json::toStd(method)}};
    options.sign = true;
    options.idempotencyKey = idempotencyKey;
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/invite/bind"), options);
    co_return InviteBindResult::fromJson(answer);
}

Task<data::Page<InviteReward>> InviteApi::rewards(std::optional<QString> cursor) {
    data::CallOptions options;
    options.query = data::pageQuery(cursor);
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/invite/rewards"), options);
    co_return parseRewardPage(answer);
}

} // namespace zm::invite
