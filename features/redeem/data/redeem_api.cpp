/*
 * Posts a card code as a signed request and parses the answer; exceptions from the call or the
 * parsing pass on to the caller.
 */
#include "features/redeem/data/redeem_api.h"

namespace zm::redeem {

Task<RedeemResult> RedeemApi::redeem(QString code) {
    data::CallOptions options;
    options.json = json::Json{{"code", json::toStd(code.trimmed())}};
    options.sign = true;
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/redeem-codes"), options);
    co_return RedeemResult::fromJson(answer);
}

} // namespace zm::redeem
