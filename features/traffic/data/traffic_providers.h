#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/traffic/data/traffic_api.h"

namespace zm::traffic {

inline const Provider<TrafficApi> trafficApiProvider{
    [](Ref& ref) { return std::make_shared<TrafficApi>(data::apiSourceOf(ref)); }};

} // namespace zm::traffic
