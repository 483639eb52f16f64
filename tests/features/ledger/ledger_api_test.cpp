/*
 * Checks the requests LedgerApi builds and the cursor it hands back, against a fake whose answer
 * is set before each call. The flag selects the path, false for the balance and true for the
 * entitlements, and both ask for 20 entries.
 */
#include "features/ledger/data/ledger_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::ledger;
using Json = json::Json;

TEST(LedgerApi, PathByLedgerAndCursorOnlyAfterTheFirstPage) {
    test::FakeApi api;
    LedgerApi ledger(api.source());
    api.answer(Json{{"items", Json::array()}, {"next_cursor", "n1"}});
    EXPECT_EQ(test::await(ledger.list(false, std::nullopt)).nextCursor, QStringLiteral("n1"));
    EXPECT_EQ(api.last().path, "/v1/balance/ledger");
    EXPECT_EQ(api.last().options.query, (QueryMap{{"limit", {"20"}}}));
    EXPECT_FALSE(api.last().options.sign);

    api.answer(Json{{"items", Json::array()}});
    test::await(ledger.list(true, QStringLiteral("n1")));
    EXPECT_EQ(api.last().path, "/v1/entitlements/ledger");
    EXPECT_EQ(api.last().options.query, (QueryMap{{"limit", {"20"}}, {"cursor", {"n1"}}}));
}
