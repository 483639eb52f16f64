#pragma once

#include "core/state/provider_container.h"
#include "features/plans/data/plans_api.h"

namespace zm::plans {

// Lives as long as the container, and with it the order-key cache.
extern const Provider<PlansApi> plansApiProvider;
// Fetched when a screen first watches it; dropped when none does.
extern const AsyncProvider<std::vector<PlanItem>> plansProvider;

} // namespace zm::plans
