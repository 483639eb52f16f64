#include "features/orders/data/order_view.h"

#include "features/common/data/service_json.h"

namespace zm::orders {

using namespace data;

OrderView OrderView::fromJson(const Json& value) {
    const QString message = QStringLiteral("订单数据无效");
    const ObjectReader r(value, message);
    requireKeys(r,
                {"order_no", "order_type", "status", "pay_method", "base_amount", "pay_amount", "expires_at",
                 "server_time"},
                {"status_hint", "plan_name", "network", "receive_address", "address_proof", "chain",
                 "fulfillment_result", "completed_at", "created_at"});
    OrderView o;
    o.orderNo = r.text("order_no", 1, kMaxIdLength);
    o.orderType = r.text("order_type", 1, kMaxIdLength);
    o.status = r.text("status", 1, kMaxIdLength);
    o.statusHint = r.optionalText("status_hint", 0, kMaxIdLength);
    r.text("pay_method", 1, kMaxIdLength);
    o.planName = r.optionalText("plan_name", 0, kMaxNameLength);
    decimal(r, "base_amount");
    o.payAmount = decimal(r, "pay_amount");
    o.network = r.optionalText("network", 1, kMaxIdLength);
    o.receiveAddress = r.optionalText("receive_address", 1, kMaxNameLength);
    o.addressProof = AddressProof::fromJson(r.has("address_proof") ? r.at("address_proof") : Json(), message);
    if (r.hasNonNull("chain")) {
        const ObjectReader chain(r.object("chain"), message);
        requireKeys(chain, {}, {"tx_hash"});
        o.txHash = chain.optionalText("tx_hash", 1, kMaxNameLength);
    }
    o.fulfillmentResult = r.optionalText("fulfillment_result", 0, kMaxIdLength);
    o.expiresAt = dateTime(r, "expires_at");
    optionalDateTime(r, "completed_at");
    o.createdAt = optionalDateTime(r, "created_at").value_or(o.expiresAt);
    o.serverTime = dateTime(r, "server_time");
    return o;
}

bool OrderView::isFinal() const {
    return status == QLatin1String("COMPLETED") || status == QLatin1String("EXPIRED") ||
           status == QLatin1String("CANCELLED");
}

} // namespace zm::orders
