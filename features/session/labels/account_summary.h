#pragma once

#include "core/json/json.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace zm::session {

// Short texts of the account summary's entitlement object for the home and
// payment result screens. A key of an unexpected type counts as absent; none
// of these fail.

// The plan's name, else "L<tier> 套餐", else "套餐".
QString planLabel(const json::Json& entitlement);
// The blocked reason's text, or plan · devices · traffic · expiry.
QString accountSummaryLine(const json::Json& entitlement);
// An ISO 8601 time as "yyyy-MM-dd HH:mm" in local time (seconds dropped), "—"
// for none or an unparsable text. A time without a zone is taken as local.
QString formatExpiryLocal(const std::optional<QString>& text);
QString formatExpiryLocal(const std::optional<QString>& text, const QTimeZone& local);
// "<used> / <quota>" in 1024-based units, "不限" without a quota.
QString trafficLabel(const json::Json& entitlement);
// "<count>/<limit>".
QString deviceLabel(const json::Json& entitlement);

} // namespace zm::session
