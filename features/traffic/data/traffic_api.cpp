/*
 * Fetches the daily series with one GET and passes the answer to parseDailySeries, which checks it
 * against the number of days asked for.
 */
#include "features/traffic/data/traffic_api.h"

#include <stdexcept>

namespace zm::traffic {

Task<std::vector<TrafficDay>> TrafficApi::daily(int days) {
    if (days != 7 && days != 30)
        throw std::invalid_argument("days must be 7 or 30");
    data::CallOptions options;
    options.query = {{QStringLiteral("days"), {QString::number(days)}}};
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/traffic/daily"), options);
    co_return parseDailySeries(answer, days);
}

} // namespace zm::traffic
