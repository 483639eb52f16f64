#pragma once

#include "features/common/data/api_calls.h"
#include "features/common/data/page.h"
#include "features/orders/data/order_view.h"

namespace zm::orders {

// (the order or none when unchanged, the tag to send with the next poll)
using OrderPoll = std::pair<std::optional<OrderView>, std::optional<QString>>;

// The account's orders. Stateless.
class OrdersApi {
public:
    explicit OrdersApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    // The 20 most recent orders; further pages are never asked for.
    Task<data::Page<OrderView>> list();
    // One conditional read of an order: (none, the tag sent) when unchanged.
    Task<OrderPoll> poll(QString orderNo, std::optional<QString> etag);
    // Cancels with a fresh idempotency key each time.
    Task<OrderView> cancel(QString orderNo);

private:
    data::ApiSource m_api;
};

} // namespace zm::orders
