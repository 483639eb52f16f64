/*
 * Moves an order between the JSON library's value and the QVariantMap a navigation carries, going
 * through JSON text in both directions.
 */
#include "features/orders/presentation/order_extra.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zm::orders {

QVariant orderExtra(const json::Json& order) {
    if (!order.is_object())
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(order.dump())).object().toVariantMap();
}

std::optional<json::Json> orderFromExtra(const QVariant& extra) {
    if (extra.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QByteArray text =
        QJsonDocument(QJsonObject::fromVariantMap(extra.toMap())).toJson(QJsonDocument::Compact);
    // Parsing with exceptions off yields a discarded value on bad text, which fails the object
    // test below.
    json::Json order = json::Json::parse(text.toStdString(), nullptr, false);
    if (!order.is_object())
        return std::nullopt;
    return order;
}

} // namespace zm::orders
