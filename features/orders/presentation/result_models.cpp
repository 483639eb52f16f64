/*
 * Feeds two QML screens with plain values made from asynchronous data. Each constructor binds a
 * provider with a converter that turns the loaded data into a QVariant. The payment result then
 * reduces its bound value to one string and signals changes to it, while the orders screen hands
 * the bound object itself to QML. A refresh closes the loop: it runs reload, which invalidates the
 * same provider the list is bound to.
 */
#include "features/orders/presentation/result_models.h"

#include "core/ui/routes.h"
#include "core/views/refresh_action.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_texts.h"
#include "features/session/labels/account_summary.h"
#include "features/session/state/session_controller.h"

#include <QColor>
#include <QVariantList>

namespace zm::orders {
namespace {

QString summaryLineOf(const session::AccountSummary& me, const std::optional<OrderView>& order) {
    const QString expiry = session::formatExpiryLocal(me.entitlement.expireAt);
    // The dash is compared as text, so it must stay identical to what formatExpiryLocal returns
    // for it. That case names the plan from the order instead of the entitlement: an order for
    // "Pro" gives "Pro 已生效".
    if (expiry == QStringLiteral("—"))
        return (order ? order->planName.value_or(QString()) : QString()) + QStringLiteral(" 已生效");
    return session::planLabel(me.entitlement) + QStringLiteral(" · 到期 ") + expiry;
}

} // namespace

PayResultModel::PayResultModel(const ui::PageScope& scope, QString orderNo, std::optional<OrderView> order)
    : PageModel(scope)
    , m_orderNo(std::move(orderNo))
    , m_order(std::move(order)) {
    // The converter captures its own copy of the order, so it reads no member of the model when it
    // runs later.
    m_me = bindAsync(
        container(), accountSummaryProvider,
        [order = m_order](const session::AccountSummary& me) { return QVariant(summaryLineOf(me, order)); },
        this);
    const auto update = [this] {
        // A value is tested before loading, so it wins when both hold; the sync text shows only
        // while there is no value.
        const QString line = m_me->hasValue()  ? m_me->value().toString()
                             : m_me->loading() ? QStringLiteral("正在同步…")
                                               : QString();
        // Comparing first keeps a state change that leaves the text as it was from notifying QML.
        if (line != m_summaryLine) {
            m_summaryLine = line;
            emit changed();
        }
    };
    connect(m_me, &QmlAsyncValue::changed, this, update);
    // The connection reports later changes only, so the state already there at construction is
    // taken over by hand.
    update();
}

// False as well when the page was opened without an order.
bool PayResultModel::credited() const {
    return m_order && m_order->fulfillmentResult == QStringLiteral("CREDITED_TO_BALANCE");
}

void PayResultModel::goHome() {
    navigator().go(routes::kHome);
}

OrdersModel::OrdersModel(const ui::PageScope& scope)
    : PageModel(scope) {
    m_orders = bindAsync(
        container(), ordersListProvider,
        [](const std::vector<OrderView>& orders) {
            QVariantList tiles;
            for (const auto& order : orders) {
                const StatusLabel status = orderListStatus(order);
                // One map per order, in the order of the provider's list; QML finds the entries by
                // these key names. fromRgba keeps the alpha channel, which the QColor constructor
                // taking a QRgb would ignore.
                tiles << QVariantMap{
                    {QStringLiteral("orderNo"), order.orderNo},
                    {QStringLiteral("title"), orderTileTitle(order)},
                    {QStringLiteral("subtitle"), orderTileSubtitle(order)},
                    {QStringLiteral("amount"), trimDecimal(order.payAmount) + QStringLiteral(" USDT")},
                    {QStringLiteral("status"), status.text},
                    {QStringLiteral("colour"), QColor::fromRgba(status.colour)},
                    {QStringLiteral("opens"), orderOpensPayment(order)}};
            }
            return QVariant(tiles);
        },
        this);
    m_refresh = new RefreshAction([this] { return reload(); }, this);
}

OrdersModel::~OrdersModel() = default;

// Defined here because turning the pointer into a QObject* needs the full RefreshAction type,
// which the header only declares.
QObject* OrdersModel::refresh() const {
    return m_refresh;
}

void OrdersModel::openOrder(const QString& orderNo) {
    pushPage(routes::orderPay(orderNo));
}

// The task ends when the awaited invalidation does, and never with an exception.
Task<void> OrdersModel::reload() {
    try {
        co_await container().invalidate(ordersListProvider);
    } catch (...) {
        // The screen shows the reloaded list or its failure; the pull only has to end.
    }
}

} // namespace zm::orders

#include "moc_result_models.cpp"
