#pragma once

#include "features/orders/data/order_view.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace zm::orders {

// A decimal text without trailing zeros after its point ("12.50" → "12.5",
// "10.00" → "10"); a text without a point is returned unchanged.
QString trimDecimal(const QString& text);

// Compares two plain decimal texts exactly (never through floating point):
// -1, 0 or 1; none when either is not a plain decimal.
std::optional<int> compareDecimals(const QString& a, const QString& b);

// The balance pays the order only when both texts are decimals and the
// balance is at least the amount.
bool balanceCovers(const QString& balanceAvailable, const QString& baseAmount);

// What a quoted change does, by its change type.
QString quoteChangeText(const QString& changeType);

// The exact amount to transfer with at least two decimals ("12.500000" →
// "12.50", "12" → "12.00", "12.345600" → "12.3456").
QString payAmountText(const QString& amount);
// That amount split into its whole part and its tail ("." and the decimals).
struct AmountParts {
    QString head;
    QString tail;
};
AmountParts splitAmountTail(const QString& amount);

// The countdown "MM:SS" with whole minutes (not limited to 59); negative
// times count as zero.
QString countdownText(std::chrono::milliseconds remaining);

struct StatusLabel {
    QString text;
    QRgb colour = 0;
    bool operator==(const StatusLabel&) const = default;
};
// The payment screen's banner for the order and the time left.
StatusLabel payBanner(const OrderView& order, std::chrono::milliseconds remaining);
// The orders list's status label.
StatusLabel orderListStatus(const OrderView& order);

// Whether the payment screen may show the receiving address, and how.
struct AddressFlags {
    bool shown = false;
    bool verified = false;
    bool unsignedWarning = false;
    bool operator==(const AddressFlags&) const = default;
};
// `proofValid` is asked only for an order with a proof, an address and a
// network.
template <typename ProofCheck>
AddressFlags decideAddressFlags(const OrderView& order, bool anyKeyConfigured, ProofCheck&& proofValid) {
    AddressFlags flags;
    if (order.addressProof) {
        if (order.receiveAddress && order.network)
            flags.shown = flags.verified =
                proofValid(*order.addressProof, *order.receiveAddress, *order.network);
    } else if (order.receiveAddress) {
        flags.shown = true;
        flags.unsignedWarning = anyKeyConfigured;
    }
    return flags;
}

// "yyyy-MM-dd HH:mm" in the given zone (local time by default).
QString orderTimeText(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The orders list's tile texts.
QString orderTileTitle(const OrderView& order);
QString orderTileSubtitle(const OrderView& order, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Only pending and confirming orders reopen the payment screen.
bool orderOpensPayment(const OrderView& order);

} // namespace zm::orders
