/*
 * Lists, polls and cancels orders through the service API and parses the answers into OrderView.
 * poll() hands back an etag with each answer, which the caller passes to the next poll so that an
 * unchanged order need not be sent again.
 */
#include "features/orders/data/orders_api.h"

#include "core/security/uuid.h"
#include "features/common/data/identifiers.h"
#include "features/common/data/page_query.h"

namespace zm::orders {
namespace {

// The order number becomes one escaped path segment: it comes from service
// data and route parameters, and must never reach another endpoint.
QString orderPath(const QString& orderNo) {
    return QStringLiteral("/v1/orders/") + data::pathSegment(orderNo, "order number");
}

} // namespace

Task<data::Page<OrderView>> OrdersApi::list() {
    data::CallOptions options;
    options.query = data::pageQuery(std::nullopt);
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/orders"), options);
    co_return data::parsePage<OrderView>(answer, QStringLiteral("订单数据无效"), &OrderView::fromJson);
}

Task<OrderPoll> OrdersApi::poll(QString orderNo, std::optional<QString> etag) {
    const QString path = orderPath(orderNo);
    const auto api = m_api();
    const data::ConditionalData answer = co_await api->getIfChanged(path, etag);
    // No data means the order has not changed since the given etag, so the caller keeps the view
    // it has.
    if (!answer.data)
        co_return OrderPoll{std::nullopt, answer.etag};
    co_return OrderPoll{OrderView::fromJson(*answer.data), answer.etag};
}

Task<OrderView> OrdersApi::cancel(QString orderNo) {
    data::CallOptions options;
    options.sign = true;
    // Made anew on each call, so a second cancel() carries a different key from the first.
    options.idempotencyKey = newUuidV4();
    const QString path = orderPath(orderNo) + QStringLiteral("/cancel");
    const auto api = m_api();
    const json::Json answer = co_await api->call(QStringLiteral("POST"), path, options);
    co_return OrderView::fromJson(answer);
}

} // namespace zm::orders
