/*
 * Turns the daily-traffic JSON into checked values and derives device totals and byte texts from
 * them. parseDailySeries builds each day through TrafficDay::fromJson, which in turn builds its
 * device entries, so one malformed field throws FormatError and rejects the whole series. Later
 * steps rely on what is checked here: dates of fixed shape, and byte counts that are not negative.
 */
#include "features/traffic/data/traffic_day.h"

#include "features/common/data/service_json.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace zm::traffic {
namespace {

// Never shown to users: the traffic screen shows its own load error.
const QString kInvalidData = QStringLiteral("Invalid daily traffic data");
const QString kInvalidDate = QStringLiteral("Invalid traffic date");
const QString kInvalidBytes = QStringLiteral("Invalid traffic bytes");
const QString kInvalidSeries = QStringLiteral("Invalid daily traffic series");

qint64 byteCount(const json::Json& value) {
    // The 0 is the lowest count accepted; the overflow checks on sums depend on it.
    return json::requireInteger(value, kInvalidBytes, 0);
}

// Tests for the key first, so that a missing member fails with the caller's message.
const json::Json& member(const json::ObjectReader& r, std::string_view key, const QString& message) {
    if (!r.has(key))
        throw FormatError(message);
    return r.at(key);
}

} // namespace

using namespace data;

DeviceTraffic DeviceTraffic::fromJson(const Json& value) {
    const ObjectReader r(value, kInvalidData);
    DeviceTraffic d;
    d.deviceId = r.text("device_id");
    d.bytes = byteCount(member(r, "bytes", kInvalidBytes));
    return d;
}

QString TrafficDay::shortDate() const {
    // Cuts by position, so "2024-03-09" gives "03/09"; this relies on the shape fromJson has
    // checked.
    return date.mid(5, 2) + QLatin1Char('/') + date.mid(8, 2);
}

TrafficDay TrafficDay::fromJson(const Json& value) {
    const ObjectReader r(value, kInvalidData);
    TrafficDay day;
    day.date = r.text("date");
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    const QDate parsed = QDate::fromString(day.date, Qt::ISODate);
    // The pattern fixes the width and the digits, the parse rejects days such as 2023-02-30, and
    // the round trip demands the same text back. Sorting dates as text depends on this.
    if (!shape.match(day.date).hasMatch() || !parsed.isValid() || parsed.toString(Qt::ISODate) != day.date)
        throw FormatError(kInvalidDate);
    day.upBytes = byteCount(member(r, "up_bytes", kInvalidBytes));
    day.downBytes = byteCount(member(r, "down_bytes", kInvalidBytes));
    // An absent or null list leaves byDevice empty; it is not an error.
    if (r.hasNonNull("by_device"))
        for (const Json& entry : r.array("by_device"))
            day.byDevice.push_back(DeviceTraffic::fromJson(entry));
    return day;
}

std::vector<TrafficDay> parseDailySeries(const Json& data, int requestedDays) {
    const ObjectReader r(data, kInvalidData);
    std::vector<TrafficDay> days;
    for (const Json& item : r.array("days"))
        days.push_back(TrafficDay::fromJson(item));
    // With fixed-width dates, text order is calendar order.
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    // After the sort equal dates are neighbours, so comparing adjacent days finds any repeat.
    const bool repeated = std::adjacent_find(days.begin(), days.end(), [](const auto& a, const auto& b) {
                              return a.date == b.date;
                          }) != days.end();
    // Fewer days than requested are accepted. The max keeps a negative request from turning into a
    // huge unsigned limit.
    if (repeated || days.size() > std::size_t(std::max(requestedDays, 0)))
        throw FormatError(kInvalidSeries);
    return days;
}

std::vector<DeviceTraffic> aggregateDeviceTraffic(const std::vector<TrafficDay>& days) {
    std::map<QString, qint64> totals;
    for (const auto& day : days)
        for (const auto& entry : day.byDevice) {
            // A device seen for the first time starts at 0.
            qint64& total = totals[entry.deviceId];
            // A sum beyond 64 bits is held at the largest count rather than wrapping.
            total = entry.bytes > std::numeric_limits<qint64>::max() - total
                        ? std::numeric_limits<qint64>::max()
                        : total + entry.bytes;
        }
    std::vector<DeviceTraffic> result;
    for (const auto& [id, total] : totals)
        if (total > 0)
            result.push_back({id, total});
    // The map gives ascending ids, so a stable sort by total keeps ties in id order.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    return result;
}

QString formatTrafficBytes(qint64 bytes) {
    if (bytes < 0)
        throw std::invalid_argument("bytes must not be negative");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    qint64 unit = 1;
    int index = 0;
    // Dividing bytes, not multiplying unit, keeps the comparison within 64 bits. For 1536, 1536 /
    // 1024 = 1 reaches unit 1, so unit becomes 1024 and the loop stops at KB. The index limit ends
    // it at PB.
    while (index < 5 && bytes / 1024 >= unit) {
        unit *= 1024;
        ++index;
    }
    if (index == 0)
        return QString::number(bytes) + QStringLiteral(" B");
    // count × 100 ÷ unit, split so that nothing overflows: the remainder is
    // below 2^50, so remainder × 100 fits.
    const qint64 whole = bytes / unit;
    // For 1100 bytes the remainder 76 gives 7600 / 1024 = 7, padded to "07", hence "1.07 KB";
    // without the padding it would read 1.7.
    const auto hundredths = static_cast<int>(bytes % unit * 100 / unit);
    QString fraction = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    // "50" becomes "5", and "00" becomes empty, so 2048 shows as "2 KB" without a point.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text = QString::number(whole);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text + QLatin1Char(' ') + QLatin1String(kUnits[index]);
}

} // namespace zm::traffic
