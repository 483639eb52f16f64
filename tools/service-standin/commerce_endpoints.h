#pragma once

#include "tools/service-standin/auth_endpoints.h"
#include "tools/service-standin/commerce/commerce_book.h"

namespace zm::standin {

// Plans, quotes, orders, ledgers, redeem codes, devices, sign-out, trial,
// daily traffic and invitations, served from `book`. With `auth`, the device
// list and limit follow the accounts of the sign-in endpoints, a removed or
// signed-out device loses its session, and "/v1/me" shows the book's plan.
std::vector<Endpoint> commerceEndpoints(std::shared_ptr<CommerceBook> book,
                                        std::shared_ptr<AuthBook> auth = nullptr);

// Dev run only: stands for the chain watcher seeing the transfer of an order,
// POST "/dev/orders/<order_no>/received", with or without a body. 204, or
// 40401 when the order is unknown or not waiting for a payment.
Endpoint markReceivedEndpoint(std::shared_ptr<CommerceBook> book);

} // namespace zm::standin
