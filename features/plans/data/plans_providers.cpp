/*
 * Wires the plan requests into the provider container: one shared PlansApi, and a plan list that
 * is fetched through the common api calls.
 */
#include "features/plans/data/plans_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::plans {

const Provider<PlansApi> plansApiProvider{
    [](Ref& ref) { return std::make_shared<PlansApi>(data::apiSourceOf(ref)); },
    {.name = "plansApiProvider"}};

const AsyncProvider<std::vector<PlanItem>> plansProvider{[](Ref& ref) -> Task<std::vector<PlanItem>> {
                                                             // The local keeps the api for the whole await, as
                                                             // fetchPlans takes it by reference. Watching it
                                                             // makes the list depend on that provider.
                                                             const auto api =
                                                                 ref.watch(data::apiCallsProvider);
                                                             co_return co_await fetchPlans(*api);
                                                         },
                                                         {.autoDispose = true, .name = "plansProvider"}};

} // namespace zm::plans
