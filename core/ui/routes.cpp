/*
 * Turns the two order patterns into locations to navigate to; both share one helper, whose map key
 * must equal the patterns' `:orderNo` placeholder.
 */
#include "core/ui/routes.h"

#include "core/ui/route_path.h"

namespace zm::routes {

namespace {
QString orderLocation(QLatin1StringView pattern, const QString& orderNo) {
    return ui::buildLocation(QString(pattern), {{QStringLiteral("orderNo"), orderNo}});
}
} // namespace

QString orderPay(const QString& orderNo) {
    return orderLocation(kOrderPay, orderNo);
}

QString orderResult(const QString& orderNo) {
    return orderLocation(kOrderResult, orderNo);
}

} // namespace zm::routes
