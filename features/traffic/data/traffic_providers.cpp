/*
 * Builds the TrafficApi from the API source of the ref that asks for it.
 */
#include "features/traffic/data/traffic_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::traffic {

const Provider<TrafficApi> trafficApiProvider{
    [](Ref& ref) { return std::make_shared<TrafficApi>(data::apiSourceOf(ref)); },
    {.name = "trafficApiProvider"}};

} // namespace zm::traffic
