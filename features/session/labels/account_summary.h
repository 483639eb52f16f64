#pragma once

#include "features/session/data/account_summary.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace zm::session {

// Short texts of the account summary's entitlement for the home and payment
// result screens; an absent value takes its fallback text.

// The plan's name, else "L<tier> 套餐", else "套餐".
QString planLabel(const Entitlement& entitlement);
// The blocked reason's text, or plan · devices · traffic · expiry.
QString accountSummaryLine(const Entitlement& entitlement);
// An ISO 8601 time as "yyyy-MM-dd HH:mm" in local time (seconds dropped), "—"
// for none or an unparsable text. A time without a zone is taken as local.
QString formatExpiryLocal(const std::optional<QString>& text);
QString formatExpiryLocal(const std::optional<QString>& text, const QTimeZone& local);
// "<used> / <quota>" in 1024-based units, "不限" without a quota.
QString trafficLabel(const Entitlement& entitlement);
// "<count>/<limit>".
QString deviceLabel(const Entitlement& entitlement);

} // namespace zm::session
