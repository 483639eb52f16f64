#pragma once

#include "core/state/provider_container.h"
#include "features/orders/data/orders_api.h"

namespace zm::orders {

extern const Provider<OrdersApi> ordersApiProvider;
// The recent orders, read afresh at every opening of the orders screen.
extern const AsyncProvider<std::vector<OrderView>> ordersListProvider;

} // namespace zm::orders
