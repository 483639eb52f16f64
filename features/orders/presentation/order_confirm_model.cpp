/*
 * Quotes one plan and turns the accepted quote into an order. Construction starts loadQuote, which
 * fills m_quote; submit then runs runSubmit, which sends that quote's id with the chosen pay
 * method and gives the answer to proceed to pick the next screen. m_busy keeps submission off
 * while a quote or an order is under way. Both coroutines check after a wait whether the page
 * still exists before they touch its members.
 */
#include "features/orders/presentation/order_confirm_model.h"

#include "core/network/api/api_exception.h"
#include "core/ui/routes.h"
#include "features/orders/data/order_view.h"
#include "features/orders/presentation/order_extra.h"
#include "features/orders/presentation/order_texts.h"
#include "features/plans/data/plans_providers.h"
#include "features/session/state/session_controller.h"

#include <QVariantList>

#include <string>

namespace zm::orders {
namespace {

// The two values selectMethod accepts; the chosen one is passed to createOrder as it stands.
const QString kUsdt = QStringLiteral("USDT_TRC20");
const QString kBalance = QStringLiteral("BALANCE");
const QString kNetwork = QStringLiteral("网络不可用，请稍后再试");

// Empty for a non-object, a missing key or a non-string value, so proceed needs a single test.
QString orderNumberOf(const json::Json& order) {
    if (!order.is_object())
        return {};
    const auto it = order.find("order_no");
    return it != order.end() && it->is_string() ? json::toQString(it->get_ref<const std::string&>())
                                                : QString();
}

} // namespace

OrderConfirmModel::OrderConfirmModel(const ui::PageScope& scope, const QVariant& planCode)
    : PageModel(scope)
    , m_planCode(planCode.toString()) {
    launch(loadQuote(), QStringLiteral("quote"));
}

OrderConfirmModel::~OrderConfirmModel() = default;

// False until a quote is loaded, and also when either text is not a plain decimal.
bool OrderConfirmModel::balanceAllowed() const {
    return m_quote && balanceCovers(m_quote->balanceAvailable, m_quote->baseAmount);
}

QVariantMap OrderConfirmModel::quote() const {
    if (!m_quote)
        return {};
    QVariantList lines;
    for (const auto& line : m_quote->lines)
        lines << QVariantMap{{QStringLiteral("label"), line.label},
                             {QStringLiteral("amount"), trimDecimal(line.amount)}};
    // One result drives both the suffix and the flag: a balance of "5.00" against "12.00" reads
    // "可用余额 5 USDT（不足）" with balanceEnabled false.
    const bool allowed = balanceAllowed();
    return {
        {QStringLiteral("name"), m_quote->name},
        {QStringLiteral("change"), quoteChangeText(m_quote->changeType)},
        {QStringLiteral("expiry"), m_quote->newExpireAt ? orderTimeText(*m_quote->newExpireAt) : QString()},
        {QStringLiteral("amount"), trimDecimal(m_quote->baseAmount) + QStringLiteral(" USDT")},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("balance"), QStringLiteral("可用余额 ") + trimDecimal(m_quote->balanceAvailable) +
                                        QStringLiteral(" USDT") +
                                        (allowed ? QString() : QStringLiteral("（不足）"))},
        {QStringLiteral("balanceEnabled"), allowed},
    };
}

QString OrderConfirmModel::submitText() const {
    return m_payMethod == kBalance ? QStringLiteral("用余额支付并开通") : QStringLiteral("生成付款信息");
}

void OrderConfirmModel::selectMethod(const QString& method) {
    // Tested here as well as in quote(), so the balance cannot be chosen while the quote does not
    // allow it, whatever the caller's view shows.
    if (method == kBalance && !balanceAllowed())
        return;
    if (method != kBalance && method != kUsdt)
        return;
    m_payMethod = method;
    emit changed();
}

void OrderConfirmModel::toggleLines() {
    m_linesExpanded = !m_linesExpanded;
    emit changed();
}

void OrderConfirmModel::submit() {
    launch(runSubmit(), QStringLiteral("create order"));
}

Task<void> OrderConfirmModel::loadQuote() {
    const auto page = alive();
    m_busy = true;
    m_errorText.clear();
    emit changed();
    try {
        auto api = container().read(plans::plansApiProvider);
        plans::QuoteResult quote = co_await api->quote(m_planCode);
        if (page.stale())
            co_return;
        // Assigned only on success: a failed first load leaves hasQuote false, and runSubmit then
        // refuses to start.
        m_quote = std::move(quote);
    } catch (const ApiException& error) {
        if (page.stale())
            co_return;
        m_errorText = error.message();
    } catch (...) {
        if (page.stale())
            co_return;
        m_errorText = kNetwork;
    }
    m_busy = false;
    emit changed();
}

Task<void> OrderConfirmModel::runSubmit() {
    // m_busy is set before the first wait, so a second tap returns here without sending another
    // order.
    if (!m_quote || m_busy)
        co_return;
    const auto page = alive();
    // The app's container outlives this page: a created order changes the
    // summary even when the page has gone meanwhile.
    ProviderContainer& providers = container();
    m_busy = true;
    emit changed();
    std::optional<json::Json> created;
    // C++ does not allow co_await inside a handler, so the catch block only records that a new
    // quote is needed and the reload runs after it.
    bool reloadQuote = false;
    try {
        auto api = providers.read(plans::plansApiProvider);
        created = co_await api->createOrder(m_quote->quoteId, m_payMethod);
    } catch (const ApiException& error) {
        if (page.stale())
            co_return;
        switch (error.code()) {
        case 40201:
            m_errorText = QStringLiteral("余额不足，请改用 USDT 支付或先充值");
            // Moving to USDT keeps the next submit from repeating the same refusal.
            m_payMethod = kUsdt;
            break;
        case 40906:
            m_errorText = QStringLiteral("待支付订单过多，请先在订单记录中完成或取消");
            break;
        case 41001:
        case 42202:
            reloadQuote = true;
            break;
        default:
            m_errorText = error.message();
        }
    } catch (...) {
        if (page.stale())
            co_return;
        m_errorText = kNetwork;
    }
    // Handled outside the try, so nothing thrown by the steps after creation is reported as a
    // network failure. m_busy stays true, which blocks a second order while the page is being
    // left.
    if (created) {
        (void)providers.invalidate(meProvider);
        if (page.stale())
            co_return;
        proceed(*created);
        co_return;
    }
    if (reloadQuote) {
        co_await loadQuote();
        if (page.stale())
            co_return;
        m_errorText = QStringLiteral("报价已更新，请确认后再提交");
    }
    m_busy = false;
    emit changed();
}

// The order exists once created (a balance payment is already debited), so
// no answer shape turns into a failure here: an order that cannot be read is
// left to the payment screen's first poll, and one without a number to the
// orders list.
void OrderConfirmModel::proceed(const json::Json& order) {
    const QString orderNo = orderNumberOf(order);
    if (orderNo.isEmpty()) {
        navigator().go(routes::kOrders);
        return;
    }
    std::optional<OrderView> view;
    try {
        view = OrderView::fromJson(order);
    } catch (...) {
    }
    // A completed order needs no payment and goes to its result with the parsed view. Other
    // readable orders carry the raw object, which PayModel parses again for its first display.
    if (!view) {
        navigator().go(routes::orderPay(orderNo));
    } else if (view->status == QStringLiteral("COMPLETED")) {
        navigator().go(routes::orderResult(orderNo), QVariant::fromValue(*view));
    } else {
        navigator().go(routes::orderPay(orderNo), orderExtra(order));
    }
}

} // namespace zm::orders

#include "moc_order_confirm_model.cpp"
