/*
 * Reads the service's date-time texts and prints times in short form. Parsing first demands that
 * the whole text fits one pattern, then checks that the fields name a real date and time, and last
 * applies the offset if there is one.
 */
#include "features/common/data/service_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace zm::data {

std::optional<QDateTime> parseServiceDateTime(const QString& text) {
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?"
                       "(?:(Z)|([+-])([0-9]{2})(?::?([0-9]{2}))?)?")));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Group 8 is the Z and group 9 the sign of an offset; a group that took no part has length 0.
    const bool hasZone = m.capturedLength(8) > 0 || m.capturedLength(9) > 0;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0;
    // Padded on the right because the digits are a fraction: "5" becomes "500", so 500 ms, and
    // "123456" is cut to 123 without rounding.
    const int ms =
        m.capturedLength(7) > 0 ? m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
    if (!QTime::isValid(hour, minute, second, ms))
        return std::nullopt;
    const QTime time(hour, minute, second, ms);
    if (!hasZone)
        return QDateTime(date, time);

    int offsetSeconds = 0;
    if (m.capturedLength(9) > 0) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.capturedLength(11) > 0 ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The fields are read as if UTC and the offset is then taken off: 09:00+08:00 gives 28800
    // seconds and ends as 01:00 UTC.
    const QDateTime written(date, time, QTimeZone::utc());
    return written.addSecs(-offsetSeconds).toUTC();
}

QString formatShortLocal(const QDateTime& time, const QTimeZone& zone) {
    const QDateTime local = time.toTimeZone(zone);
    return QStringLiteral("%1月%2日 %3:%4")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace zm::data
