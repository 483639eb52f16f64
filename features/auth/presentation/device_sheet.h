#pragma once

#include "core/async/task.h"
#include "core/json/json.h"
#include "core/ui/overlay_host.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace zm::auth {

// Asks which device of the account to remove when a sign-in or restore hits
// the device limit: a bottom sheet with one row per device. Completes with
// the chosen device's id, or nothing when the sheet is dismissed or the
// device has no id. `deviceLimit` 0 means the service gave none.
Task<std::optional<QString>> pickDeviceToRemove(ui::OverlayHost& overlays,
                                                const std::vector<json::Json>& devices, qint64 deviceLimit);

// What the sheet shows: its title, and per device a map of "title",
// "subtitle" and "id".
QString deviceSheetTitle(qint64 deviceLimit);
QVariantList deviceSheetRows(const std::vector<json::Json>& devices);

inline const QUrl kDeviceSheetUrl{QStringLiteral("qrc:/qt/qml/Zomel/Auth/DeviceLimitSheet.qml")};

} // namespace zm::auth
