#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace zm::data {

// An ISO 8601 date-time of the service: "YYYY-MM-DD", "T" (or a blank) and
// "HH:MM[:SS[.fraction]]", optionally followed by "Z" or an offset "+HH:MM" /
// "+HHMM" / "+HH". A text with a zone gives that
// instant in UTC; one without is local time. Fields that do not name a real
// time (the 30th of February, hour 24) give nullopt.
std::optional<QDateTime> parseServiceDateTime(const QString& text);

// A time as the screens show it in short: "3月7日 09:05" in the given zone
// (local time by default), no leading zeros on the date.
QString formatShortLocal(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace zm::data
