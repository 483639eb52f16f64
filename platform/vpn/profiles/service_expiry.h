#pragma once

#include "core/async/clock.h"
#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::vpn::detail {

// How a written time whose fields overflow (the 30th of February, hour 24)
// is read: refused, or carried into the next unit.
enum class WrittenFields { exact, rollOver };

// Microseconds since 1970 of a "YYYY-MM-DDTHH:MM:SS[.fraction]Z" text.
std::optional<qint64> parseServiceTime(const QString& text, WrittenFields fields);

// A profile's expiry is judged on the service's clock (local now plus the
// API client's offset): later than now and at most `maxAheadSeconds` ahead.
// Returns the expiry on the local clock; throws FormatError(message).
QDateTime localExpiry(const json::Json& value, WrittenFields fields, qint64 clockOffsetSeconds,
                      const Clock& clock, qint64 maxAheadSeconds, const QString& message);

} // namespace zm::vpn::detail
