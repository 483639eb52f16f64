/*
 * Follows one order until it is final and shows how to pay it. Orders arrive from the navigation
 * extra, the poll and the cancel answer, and they all pass through apply, which updates the clock
 * offset, the address flags and the stored order together and then signals QML. A 3 s timer drives
 * refresh, while a 1 s timer only renews the banner. The coroutines test for a gone page after a
 * wait, before they touch members.
 */
#include "features/orders/presentation/pay_model.h"

#include "core/providers/core_providers.h"
#include "core/ui/routes.h"
#include "core/ui/ui_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_extra.h"
#include "features/orders/presentation/qr_code_item.h"
#include "features/session/state/session_controller.h"

namespace zm::orders {

using namespace std::chrono_literals;

PayModel::PayModel(const ui::PageScope& scope, QString orderNo, const QVariant& initial)
    : PageModel(scope)
    , m_orderNo(std::move(orderNo))
    , m_clock(container().read(clockProvider)) {
    // Applied before any request, so a readable order shows without waiting for the network. apply
    // needs m_clock, which is initialised above.
    if (const auto raw = orderFromExtra(initial)) {
        try {
            apply(OrderView::fromJson(*raw));
        } catch (...) {
            // The first poll, started below, supplies the order.
        }
    }
    launch(refresh(), QStringLiteral("order poll"));
    // An order already final gets no timer, just the one refresh above. The test inside the
    // callback covers a tick that comes before apply's queued stop has run.
    if (!m_order || !m_order->isFinal())
        m_poll = m_clock->every(3s, [this] {
            if (!m_order || !m_order->isFinal())
                launch(refresh(), QStringLiteral("order poll"));
        });
    m_tick = m_clock->every(1s, [this] { emit ticked(); });
}

PayModel::~PayModel() = default;

QString PayModel::amountHead() const {
    return m_order ? splitAmountTail(m_order->payAmount).head : QString();
}

QString PayModel::amountTail() const {
    return m_order ? splitAmountTail(m_order->payAmount).tail : QString();
}

QString PayModel::networkLabel() const {
    return m_order && m_order->network == QStringLiteral("MOCK") ? QStringLiteral("模拟网络")
                                                                 : QStringLiteral("TRON（TRC20）");
}

QString PayModel::address() const {
    return m_order ? m_order->receiveAddress.value_or(QString()) : QString();
}

bool PayModel::pending() const {
    return m_order && m_order->status == QStringLiteral("PENDING");
}

StatusLabel PayModel::banner() const {
    if (!m_order)
        return {};
    // The time left is measured on the service's clock: with the device 120 s slow, m_offsetMs is
    // about +120000 and the countdown still matches expiresAt.
    const qint64 serviceNow = m_clock->utcNowMs() + m_offsetMs;
    return payBanner(*m_order,
                     std::chrono::milliseconds(m_order->expiresAt.toMSecsSinceEpoch() - serviceNow));
}

void PayModel::apply(const OrderView& order) {
    // Worked out again for each applied order, so a device clock changed meanwhile is corrected by
    // the next one.
    m_offsetMs = order.serverTime.toMSecsSinceEpoch() - m_clock->utcNowMs();
    m_flags =
        decideAddressFlags(order, anyAddressProofKeyConfigured(),
                           [this](const AddressProof& proof, const QString& address, const QString& network) {
                               return proof.verify(address, network, *m_clock);
                           });
    m_order = order;
    emit changed();
    // The banner properties are notified by ticked, not changed; without this a new status would
    // wait for the next 1 s tick.
    emit ticked();
    if (order.isFinal()) // stopped outside the timer's own tick
        QMetaObject::invokeMethod(
            this, [this] { m_poll = {}; }, Qt::QueuedConnection);
    // The flag limits forwarding to one navigation, as a poll and a cancel answer may both report
    // COMPLETED.
    if (order.status == QStringLiteral("COMPLETED") && !m_forwarded) {
        m_forwarded = true;
        (void)container().invalidate(meProvider);
        // Last: the result screen replaces this one.
        navigator().go(routes::orderResult(m_orderNo), QVariant::fromValue(order));
    }
}

Task<void> PayModel::refresh() {
    // A reply slower than 3 s would otherwise overlap the next tick's request.
    if (m_inFlight)
        co_return;
    const auto page = alive();
    m_inFlight = true;
    try {
        auto api = container().read(ordersApiProvider);
        OrderPoll answer = co_await api->poll(m_orderNo, m_tag);
        if (page.stale())
            co_return;
        m_tag = answer.second;
        if (answer.first) {
            // Cleared first because apply may navigate away, after which members must not be
            // touched.
            m_inFlight = false;
            apply(*answer.first);
            co_return;
        }
    } catch (...) {
        // Silent: the next tick polls again.
        if (page.stale())
            co_return;
    }
    m_inFlight = false;
}

void PayModel::copyAmount() {
    if (m_order)
        // The figure is not selectable: it is typed over by hand.
        copy(payAmountText(m_order->payAmount), QStringLiteral("已复制金额"),
             QStringLiteral("复制失败，请手动输入金额"));
}

void PayModel::copyAddress() {
    if (addressShown())
        copy(address(), QStringLiteral("已复制地址"), QStringLiteral("复制失败，请手动选择复制"));
}

void PayModel::copy(const QString& text, const QString& confirmation, const QString& refusal) {
    // A refused copy must not read as done: the clipboard still holds
    // whatever was there, perhaps an older amount or address.
    if (container().read(ui::clipboardProvider)->setText(text))
        overlays().showSnack(confirmation);
    else
        overlays().showSnack(refusal);
}

void PayModel::cancel() {
    launch(runCancel(), QStringLiteral("cancel order"));
}

Task<void> PayModel::runCancel() {
    if (m_cancelling)
        co_return;
    const auto page = alive();
    // Set before the dialog opens, so a second tap cannot open another.
    m_cancelling = true;
    m_errorText.clear();
    emit changed();
    auto* dialog =
        overlays().openDialog(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/CancelOrderDialog.qml")));
    const QVariant confirmed = co_await dialog->completion().wait();
    if (page.stale())
        co_return;
    // An answer that does not convert to true skips the request and only clears the flag.
    if (confirmed.toBool()) {
        try {
            auto api = container().read(ordersApiProvider);
            const OrderView cancelled = co_await api->cancel(m_orderNo);
            if (page.stale())
                co_return;
            apply(cancelled);
            // apply can itself move on to the result screen when the answer says COMPLETED; a pop
            // after that would act on the wrong page.
            if (page.stale())
                co_return;
            navigator().pop();
            co_return;
        } catch (...) {
            if (page.stale())
                co_return;
            m_errorText = QStringLiteral("取消失败，请刷新后重试");
        }
    }
    m_cancelling = false;
    emit changed();
}

} // namespace zm::orders

#include "moc_pay_model.cpp"
