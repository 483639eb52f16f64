#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::account {

// A balance as shown: a decimal text without its trailing zeros ("12.500" →
// "12.5", "3.000" → "3"); "—" for a text that is no plain decimal; "0" for a
// value that is not a text.
QString accountBalanceLabel(const json::Json& value);

// "YYYY-MM-DD HH:MM" in local time, or "暂无记录" for none.
QString accountDateLabel(const std::optional<QDateTime>& time);

} // namespace zm::account
