#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/plans/data/plans_api.h"

namespace zm::plans {

// Lives as long as the container, and with it the order-key cache.
inline const Provider<PlansApi> plansApiProvider{
    [](Ref& ref) { return std::make_shared<PlansApi>(data::apiSourceOf(ref)); }};

// Fetched when a screen first watches it; dropped when none does.
inline const AsyncProvider<std::vector<PlanItem>> plansProvider{[](Ref& ref) -> Task<std::vector<PlanItem>> {
                                                                    const auto api =
                                                                        ref.watch(data::apiCallsProvider);
                                                                    co_return co_await fetchPlans(*api);
                                                                },
                                                                kAutoDispose};

} // namespace zm::plans
