/*
 * Reads the service's UTC timestamps and turns an expiry into local clock time, refusing one that
 * has passed or lies too far ahead. Text becomes microseconds since 1970 by integer arithmetic,
 * which lets fields out of range roll over when asked. The comparison happens in service time,
 * local time plus the offset; the offset then comes off again.
 */
#include "platform/vpn/profiles/service_expiry.h"

#include "core/errors/errors.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <string>

namespace zm::vpn::detail {
namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;

// Rounds down where plain division rounds toward zero: floorDiv(-1, 12) is 0 - 1 = -1. The divisor
// must not be zero.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, day 135080 of the era: 584388 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(qint64 year, qint64 month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::optional<qint64> parseServiceTime(const QString& text, WrittenFields fields) {
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?Z")));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    qint64 year = match.captured(1).toLongLong();
    qint64 month = match.captured(2).toLongLong();
    const qint64 day = match.captured(3).toLongLong();
    const qint64 hour = match.captured(4).toLongLong();
    const qint64 minute = match.captured(5).toLongLong();
    const qint64 second = match.captured(6).toLongLong();
    // Microseconds from the first six fraction digits; further digits are dropped.
    const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    // The padding makes ".5" read as 500000 and a missing fraction as 0.
    const qint64 micros = fraction.toLongLong();

    if (fields == WrittenFields::exact) {
        // The month is tested before daysInMonth, which uses it as an array index.
        if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
            minute > 59 || second > 59)
            return std::nullopt;
    } else {
        // Month 00 of 2025 gives -1 here, hence December 2024; month 13 gives January 2026.
        const qint64 zeroBased = month - 1;
        year += floorDiv(zeroBased, 12);
        month = zeroBased - floorDiv(zeroBased, 12) * 12 + 1;
    }
    const qint64 days = daysFromCivil(year, month, 1) + day - 1;
    const qint64 seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return seconds * kMicrosPerSecond + micros;
}

QDateTime localExpiry(const json::Json& value, WrittenFields fields, qint64 clockOffsetSeconds,
                      const Clock& clock, qint64 maxAheadSeconds, const QString& message) {
    if (!value.is_string())
        throw FormatError(message);
    const auto expiry = parseServiceTime(json::toQString(value.get_ref<const std::string&>()), fields);
    if (!expiry)
        throw FormatError(message);
    const qint64 offsetMicros = clockOffsetSeconds * kMicrosPerSecond;
    const qint64 serviceNow = clock.utcNowMs() * 1000 + offsetMicros;
    // An expiry equal to the present moment is refused, one exactly at the limit is accepted.
    if (*expiry <= serviceNow || *expiry > serviceNow + maxAheadSeconds * kMicrosPerSecond)
        throw FormatError(message);
    // Rounding down to milliseconds never moves the expiry later.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(*expiry - offsetMicros, 1000), QTimeZone::utc());
}

} // namespace zm::vpn::detail
