#pragma once

#include "features/common/data/api_calls.h"
#include "features/traffic/data/traffic_day.h"

namespace zm::traffic {

// The account's daily traffic.
class TrafficApi {
public:
    explicit TrafficApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    // The last 7 or 30 UTC days, oldest first. Any other `days` throws
    // std::invalid_argument before anything is sent.
    Task<std::vector<TrafficDay>> daily(int days);

private:
    data::ApiSource m_api;
};

} // namespace zm::traffic
