#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/orders/data/orders_api.h"

namespace zm::orders {

inline const Provider<OrdersApi> ordersApiProvider{
    [](Ref& ref) { return std::make_shared<OrdersApi>(data::apiSourceOf(ref)); }};

// The recent orders, read afresh at every opening of the orders screen.
inline const AsyncProvider<std::vector<OrderView>> ordersListProvider{
    [](Ref& ref) -> Task<std::vector<OrderView>> {
        const auto api = ref.watch(ordersApiProvider);
        auto page = co_await api->list();
        co_return std::move(page.items);
    },
    kAutoDispose};

} // namespace zm::orders
