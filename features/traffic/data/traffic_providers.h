/*
 * Declares the provider through which traffic code obtains its TrafficApi.
 */
#pragma once

#include "core/state/provider_container.h"
#include "features/traffic/data/traffic_api.h"

namespace zm::traffic {

extern const Provider<TrafficApi> trafficApiProvider;

} // namespace zm::traffic
