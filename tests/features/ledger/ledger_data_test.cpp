/*
 * Checks how parseLedgerBatch turns a page of JSON into entries and a cursor, and when it refuses.
 * One valid entry serves as the baseline; the rejection and acceptance cases vary it a member at a
 * time, so a failure points at that member.
 */
#include "features/ledger/data/ledger_entry.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::ledger;
using zm::test::with;
using Json = json::Json;

namespace {

// The optional members are all filled in, with negative values among them, so the baseline covers
// signs as well as types.
Json validEntry() {
    return Json::parse(R"({"id":"l1","kind":"DEPOSIT","created_at":"2024-05-01T08:00:00Z","amount":"-2.50",
        "seconds_delta":86400,"bytes_delta":-1024,"devices_delta":1,"note":"充值"})");
}

} // namespace

TEST(LedgerBatch, ReadsEntriesInOrderAndTheCursor) {
    const LedgerBatch batch = parseLedgerBatch(Json{
        {"items",
         Json::array({validEntry(),
                      Json::parse(R"({"id":"l2","kind":"EXPIRE","created_at":"2024-05-02T08:00:00"})")})},
        {"next_cursor", "opaque=="}});
    ASSERT_EQ(batch.items.size(), 2u);
    const LedgerEntry& e = batch.items[0];
    EXPECT_EQ(e.createdAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
    // Comparing two QDateTime values compares instants, so the equality above would also hold for
    // a local time at the same moment. The time spec needs its own check.
    EXPECT_EQ(e.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(e.amount, QStringLiteral("-2.50"));
    EXPECT_EQ(e.bytesDelta, -1024);
    EXPECT_EQ(batch.items[1].createdAt.timeSpec(), Qt::LocalTime); // no zone: local time
    // The second entry leaves the amount out, which gives an empty optional and not an error.
    EXPECT_FALSE(batch.items[1].amount);
    EXPECT_EQ(batch.nextCursor, QStringLiteral("opaque=="));
    EXPECT_FALSE(parseLedgerBatch(Json{{"items", Json::array()}}).nextCursor); // the last page
}

TEST(LedgerBatch, OneInvalidEntryFailsThePage) {
    // An invalid entry throws for the whole batch, so no partial page is returned. Types are
    // strict: 3.0 is refused where an integer is due, a number is refused as an amount, and a date
    // without a time is refused as a timestamp.
    test::expectEachRejected(validEntry(),
                             {{"id", std::nullopt},
                              {"kind", 3},
                              {"created_at", "2024-05-01"},
                              {"seconds_delta", 3.0},
                              {"amount", -2.5},
                              {"note", false}},
                             "账单数据无效", [](const Json& entry) {
                                 parseLedgerBatch(Json{{"items", Json::array({entry})}});
                             });
    // Only kinds are checked: an amount is any text, and members nobody names are ignored.
    test::expectEachAccepted(validEntry(), {{"balance_after", "12.00"}, {"amount", "2,50"}, {"id", ""}},
                             [](const Json& entry) {
                                 parseLedgerBatch(Json{{"items", Json::array({entry})}});
                             });
    // Both levels are checked: items must be an array, and each element must be an object.
    EXPECT_THROW(parseLedgerBatch(Json{{"items", Json::object()}}), FormatError);
    EXPECT_THROW(parseLedgerBatch(Json{{"items", Json::array({"l1"})}}), FormatError);
}
