#pragma once

#include "core/json/json.h"
#include "features/orders/data/address_proof.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::orders {

// An order as the service reports it. Immutable; built only by fromJson.
struct OrderView {
    QString orderNo;
    QString orderType; // "PLAN" or "TOPUP"
    QString status;    // "PENDING", "CONFIRMING", "PAID", "COMPLETED", "EXPIRED", "CANCELLED" or other
    std::optional<QString> statusHint; // "EXCEPTION_REVIEW": a wrong amount under manual review
    std::optional<QString> planName;
    QString payAmount;              // decimal USDT, the exact amount to transfer
    std::optional<QString> network; // "MOCK": a simulated payment network
    std::optional<QString> receiveAddress;
    std::optional<AddressProof> addressProof;
    std::optional<QString> txHash;
    std::optional<QString> fulfillmentResult; // "CREDITED_TO_BALANCE"
    QDateTime expiresAt;
    QDateTime createdAt; // "expires_at" when the service gives none
    QDateTime serverTime;

    // Throws FormatError("订单数据无效").
    static OrderView fromJson(const json::Json& value);

    // COMPLETED, EXPIRED and CANCELLED end an order; every other status does not.
    bool isFinal() const;
};

} // namespace zm::orders
