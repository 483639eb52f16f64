/*
 * Turns the service's device answers into plain values and picks a name to show for a device. A
 * list is read item by item through AccountDevice::fromJson, and both readers carry the same error
 * message.
 */
#include "features/account/data/account_device.h"

#include "features/common/data/service_json.h"

namespace zm::account {
namespace {

const QString kMessage = QStringLiteral("设备数据无效");

} // namespace

using namespace data;

AccountDevice AccountDevice::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    AccountDevice d;
    d.id = r.text("id");
    // Missing texts become empty strings, which displayName treats as not given.
    d.displayNameText = r.optionalText("display_name").value_or(QString());
    d.platform = r.optionalText("platform").value_or(QString());
    d.model = r.optionalText("model").value_or(QString());
    d.isCurrent = trueOnly(r, "is_current");
    d.lastSeenAt = lenientDateTime(r, "last_seen_at");
    d.createdAt = lenientDateTime(r, "created_at");
    return d;
}

QString AccountDevice::displayName() const {
    // The first non-empty text wins, then the platform. With neither name nor model, "IOS" gives
    // "iPhone / iPad"; the match is case-sensitive, so "ios" gets the general name.
    if (!displayNameText.isEmpty())
        return displayNameText;
    if (!model.isEmpty())
        return model;
    if (platform == QLatin1String("IOS"))
        return QStringLiteral("iPhone / iPad");
    if (platform == QLatin1String("ANDROID"))
        return QStringLiteral("Android 设备");
    return QStringLiteral("我的设备");
}

DeviceList DeviceList::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    DeviceList list;
    // A missing or null list reads as no devices.
    if (r.hasNonNull("devices"))
        for (const Json& item : r.array("devices"))
            list.devices.push_back(AccountDevice::fromJson(item));
    list.deviceLimit = integerOr(r, "device_limit", 0);
    return list;
}

} // namespace zm::account
