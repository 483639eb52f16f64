/*
 * Turns the service's order JSON into an OrderView and tells from the status alone whether the
 * order has ended. One error text serves the whole object, its nested proof and chain included.
 */
#include "features/orders/data/order_view.h"

#include "features/common/data/service_json.h"

namespace zm::orders {

using namespace data;

OrderView OrderView::fromJson(const Json& value) {
    const QString message = QStringLiteral("订单数据无效");
    const ObjectReader r(value, message);
    OrderView o;
    o.orderNo = r.text("order_no");
    o.orderType = r.text("order_type");
    o.status = r.text("status");
    o.statusHint = r.optionalText("status_hint");
    // Read but not kept, like base_amount below: the field is still required to be text.
    r.text("pay_method");
    o.planName = r.optionalText("plan_name");
    r.text("base_amount");
    o.payAmount = r.text("pay_amount");
    o.network = r.optionalText("network");
    o.receiveAddress = r.optionalText("receive_address");
    // A missing key is passed on as JSON null, so both cases give no proof.
    o.addressProof = AddressProof::fromJson(r.has("address_proof") ? r.at("address_proof") : Json(), message);
    if (r.hasNonNull("chain"))
        o.txHash = ObjectReader(r.object("chain"), message).optionalText("tx_hash");
    o.fulfillmentResult = r.optionalText("fulfillment_result");
    o.expiresAt = dateTime(r, "expires_at");
    optionalDateTime(r, "completed_at");
    // Needs expiresAt to be set already, as it is the fallback.
    o.createdAt = optionalDateTime(r, "created_at").value_or(o.expiresAt);
    o.serverTime = dateTime(r, "server_time");
    return o;
}

bool OrderView::isFinal() const {
    return status == QLatin1String("COMPLETED") || status == QLatin1String("EXPIRED") ||
           status == QLatin1String("CANCELLED");
}

} // namespace zm::orders
