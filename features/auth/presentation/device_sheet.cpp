/*
 * Builds the text of the device-limit sheet from the limit and the device list, opens the sheet
 * and waits for the choice. pickDeviceToRemove goes through a plain helper that fills title and
 * rows, then suspends until the sheet completes with a value. An invalid or null value ends as
 * nullopt, and anything else is returned as text.
 */
#include "features/auth/presentation/device_sheet.h"

#include "features/auth/rules/device_title.h"

#include <QVariantMap>

namespace zm::auth {

QString deviceSheetTitle(qint64 deviceLimit) {
    QString title = QStringLiteral("设备数量已达上限");
    // A limit of 3 adds "（最多 3 台）"; 0 or less leaves the count out.
    if (deviceLimit >= 1)
        title += QStringLiteral("（最多 ") + QString::number(deviceLimit) + QStringLiteral(" 台）");
    return title;
}

QVariantList deviceSheetRows(const std::vector<json::Json>& devices) {
    QVariantList rows;
    for (const auto& device : devices) {
        // The order matters: the member is looked up only on an object that has it. Otherwise the
        // row says never active.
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

namespace {

// Opened outside the coroutine: brace-built temporaries inside a coroutine
// frame are not safe with every compiler we build with.
Completion<QVariant> openDeviceSheet(ui::OverlayHost& overlays, const std::vector<json::Json>& devices,
                                     qint64 deviceLimit) {
    const QVariantMap properties{{QStringLiteral("title"), deviceSheetTitle(deviceLimit)},
                                 {QStringLiteral("devices"), deviceSheetRows(devices)}};
    return overlays.openSheet(kDeviceSheetUrl, properties)->completion();
}

} // namespace

Task<std::optional<QString>> pickDeviceToRemove(ui::OverlayHost& overlays,
                                                const std::vector<json::Json>& devices, qint64 deviceLimit) {
    // The rows are built before the first suspension, so devices is not read again once the wait
    // begins.
    const auto closed = openDeviceSheet(overlays, devices, deviceLimit);
    const QVariant chosen = co_await closed.wait();
    if (!chosen.isValid() || chosen.isNull())
        co_return std::nullopt;
    co_return chosen.toString();
}

} // namespace zm::auth
