/*
 * Tests the pure data side of daily traffic: parsing and validating days, ordering a series,
 * summing per device and formatting byte counts. Small builders make valid JSON, which each case
 * then spoils in one place, and failureOf() turns the parser's outcome into text that can be
 * compared. No clock or service is involved.
 */
#include "features/traffic/data/traffic_day.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::traffic;
using zm::test::with;
using Json = json::Json;

namespace {

// A null byDevice leaves the member out altogether, which is a different input from a member that
// is present and null.
Json day(const char* date, Json byDevice = Json(nullptr)) {
    Json d = {{"date", date}, {"up_bytes", 10}, {"down_bytes", 20}};
    if (!byDevice.is_null())
        d["by_device"] = byDevice;
    return d;
}

Json series(std::vector<Json> days) {
    return Json{{"days", Json(days)}};
}

// Returns the FormatError message, or "accepted" if parsing succeeds. Other exceptions pass
// through and fail the test.
QString failureOf(const Json& data, int requested) {
    try {
        parseDailySeries(data, requested);
    } catch (const FormatError& e) {
        return e.message();
    }
    return "accepted";
}

} // namespace

TEST(TrafficDay, ParsesAndChecksEachMember) {
    const TrafficDay d =
        TrafficDay::fromJson(day("2025-03-07", Json::parse(R"([{"device_id":"A","bytes":5}])")));
    EXPECT_EQ(d.shortDate(), "03/07");
    ASSERT_EQ(d.byDevice.size(), 1u);
    EXPECT_EQ(d.byDevice[0], (DeviceTraffic{"A", 5}));
    EXPECT_TRUE(TrafficDay::fromJson(with(day("2025-03-07"), "by_device", nullptr)).byDevice.empty());

    const QString date = "Invalid traffic date";
    const QString bytes = "Invalid traffic bytes";
    const QString data = "Invalid daily traffic data";
    const struct {
        Json value;
        QString message;
    } cases[] = {
        {day("2025-3-1"), date},
        {day("2025-02-30"), date},
        {day("2025-03-07T00:00:00Z"), date},
        {day("2025-03-07\n"), date},
        {with(day("2025-03-07"), "up_bytes", -1), bytes},
        {with(day("2025-03-07"), "down_bytes", 1.5), bytes},
        {with(day("2025-03-07"), "down_bytes", std::nullopt), bytes},
        {with(day("2025-03-07"), "up_bytes", "10"), bytes},
        {day("2025-03-07", Json::parse(R"([{"device_id":"A","bytes":-5}])")), bytes},
        {day("2025-03-07", Json::parse(R"([{"device_id":"A"}])")), bytes},
        {with(day("2025-03-07"), "date", 20250307), data},
        {day("2025-03-07", Json::parse(R"([{"device_id":7,"bytes":5}])")), data},
        {day("2025-03-07", Json::parse(R"({"A":5})")), data},
        {day("2025-03-07", Json::parse(R"([5])")), data},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(series({c.value}), 7), c.message) << c.value.dump();
    // Members nobody names are ignored; a device id is any text.
    for (const Json& value : {with(day("2025-03-07"), "extra", 1),
                              day("2025-03-07", Json::parse(R"([{"device_id":"","bytes":5,"name":"PC"}])"))})
        EXPECT_NO_THROW(parseDailySeries(series({value}), 7)) << value.dump();
}

TEST(TrafficSeries, SortedAtMostAsManyAsAskedAndNoDayTwice) {
    const auto days = parseDailySeries(series({day("2025-03-03"), day("2025-03-01"), day("2025-03-02")}), 30);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].date, "2025-03-01");
    EXPECT_EQ(days[2].date, "2025-03-03");
    EXPECT_TRUE(parseDailySeries(series({}), 7).empty());

    // Eight distinct, well-formed days against a request for seven, so the count alone is what
    // gets refused.
    std::vector<Json> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back(
            day(QStringLiteral("2025-03-%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData()));
    EXPECT_EQ(failureOf(series(eight), 7), "Invalid daily traffic series");
    EXPECT_EQ(failureOf(series({day("2025-03-01"), day("2025-03-01")}), 7), "Invalid daily traffic series");
    EXPECT_EQ(failureOf(Json{{"days", "none"}}, 7), "Invalid daily traffic data");
    EXPECT_EQ(failureOf(Json::object(), 7), "Invalid daily traffic data");
}

TEST(TrafficAggregate, SumsPerDeviceLargestFirstTiesById) {
    const std::vector<TrafficDay> days = {
        {"2025-03-01", 0, 0, {{"B", 10}, {"A", 5}, {"C", 0}}},
        {"2025-03-02", 0, 0, {{"A", 5}, {"D", 11}}},
    };
    // A sums to 5 + 5 = 10 and ties with B, so the id puts A first. D leads with 11, and C is left
    // out because its sum is 0.
    const auto totals = aggregateDeviceTraffic(days);
    const std::vector<DeviceTraffic> expected = {{"D", 11}, {"A", 10}, {"B", 10}};
    EXPECT_EQ(totals, expected);
}

TEST(TrafficBytes, ExactTruncatedText) {
    const qint64 kb = 1024, pb = kb * kb * kb * kb * kb;
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1100, "1.07 KB"},
        {1034, "1 KB"},
        {1023 * kb, "1023 KB"},
        {kb * kb - 1, "1023.99 KB"}, // truncated, never rounded up
        {kb * kb, "1 MB"},
        {5 * pb * kb, "5120 PB"},
        {std::numeric_limits<qint64>::max(), "8191.99 PB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTrafficBytes(c.bytes), c.text) << c.bytes;
    EXPECT_THROW(formatTrafficBytes(-1), std::invalid_argument);
}
