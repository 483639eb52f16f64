/*
 * Picks a readable title from a device's JSON by trying name, model, platform and id in turn.
 * memberText makes every member a text first, so missing, null and non-string values need no
 * special handling in deviceTitle.
 */
#include "features/auth/rules/device_title.h"

#include <string>

namespace zm::auth {

QString memberText(const json::Json& object, std::string_view key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return json::toQString(it->get_ref<const std::string&>());
    }
    return QString::fromUtf8(json::dump(*it));
}

QString deviceTitle(const json::Json& device) {
    const QString name = memberText(device, "display_name").trimmed();
    const QString platform = memberText(device, "platform").trimmed();
    const QString model = memberText(device, "model").trimmed();
    // With platform "Android", a name "android" is passed over and a model "Pixel" is used; with
    // no platform, any non-empty text qualifies.
    const auto showsMoreThanPlatform = [&](const QString& text) {
        return !text.isEmpty() && text.compare(platform, Qt::CaseInsensitive) != 0;
    };
    if (showsMoreThanPlatform(name)) {
        return name;
    }
    if (showsMoreThanPlatform(model)) {
        return model;
    }
    if (!platform.isEmpty()) {
        return platform;
    }
    return QStringLiteral("设备 ") + memberText(device, "id");
}

} // namespace zm::auth
