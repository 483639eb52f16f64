#include "features/auth/presentation/device_sheet.h"

#include "features/auth/rules/device_title.h"

#include <QVariantMap>

namespace zm::auth {

QString deviceSheetTitle(qint64 deviceLimit) {
    QString title = QStringLiteral("设备数量已达上限");
    if (deviceLimit >= 1)
        title += QStringLiteral("（最多 ") + QString::number(deviceLimit) + QStringLiteral(" 台）");
    return title;
}

QVariantList deviceSheetRows(const std::vector<json::Json>& devices) {
    QVariantList rows;
    for (const auto& device : devices) {
        const bool seen =
            device.is_object() && device.contains("last_seen_at") && !device["last_seen_at"].is_null();
        rows.push_back(QVariantMap{
            {QStringLiteral("title"), deviceTitle(device)},
            {QStringLiteral("subtitle"),
             seen ? QStringLiteral("最近活跃 ") + memberText(device, "last_seen_at")
                  : QStringLiteral("从未活跃")},
            {QStringLiteral("id"), memberText(device, "id")},
        });
    }
    return rows;
}

Task<std::optional<QString>> pickDeviceToRemove(ui::OverlayHost& overlays,
                                                const std::vector<json::Json>& devices, qint64 deviceLimit) {
    auto* entry =
        overlays.openSheet(kDeviceSheetUrl, {{QStringLiteral("title"), deviceSheetTitle(deviceLimit)},
                                             {QStringLiteral("devices"), deviceSheetRows(devices)}});
    const auto closed = entry->completion();
    const QVariant chosen = co_await closed.wait();
    if (!chosen.isValid() || chosen.isNull())
        co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zm::auth
