/*
 * Builds the orders API on the shared API source and offers its list as an async provider;
 * ordersListProvider watches ordersApiProvider, keeps just the page's items and is disposed of
 * automatically when unused.
 */
#include "features/orders/data/orders_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::orders {

const Provider<OrdersApi> ordersApiProvider{
    [](Ref& ref) { return std::make_shared<OrdersApi>(data::apiSourceOf(ref)); },
    {.name = "ordersApiProvider"}};

const AsyncProvider<std::vector<OrderView>> ordersListProvider{
    [](Ref& ref) -> Task<std::vector<OrderView>> {
        const auto api = ref.watch(ordersApiProvider);
        auto page = co_await api->list();
        co_return std::move(page.items);
    },
    {.autoDispose = true, .name = "ordersListProvider"}};

} // namespace zm::orders
