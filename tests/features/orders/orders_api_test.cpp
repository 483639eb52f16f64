/*
 * Runs the orders client against a fake API that hands out prepared answers and records the
 * requests it gets. Each call that reaches the API needs its answer queued first; the test then
 * awaits the result and inspects the last recorded request for path, query, signing, tag or
 * idempotency key.
 */
#include "features/common/data/identifiers.h"
#include "features/orders/data/orders_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::orders;
using Json = json::Json;

namespace {

// Leaves out members the order reader treats as optional, such as network, chain and created_at,
// so that only the status varies between tests.
Json order(const char* status) {
    return Json{{"order_no", "ZM1"},
                {"order_type", "PLAN"},
                {"status", status},
                {"pay_method", "BALANCE"},
                {"base_amount", "1"},
                {"pay_amount", "1"},
                {"expires_at", "2024-05-01T08:15:00Z"},
                {"server_time", "2024-05-01T08:00:00Z"}};
}

} // namespace

TEST(OrdersApi, ListsTheRecentTwenty) {
    test::FakeApi api;
    OrdersApi orders(api.source());
    api.answer(Json{{"items", Json::array({order("PENDING"), order("COMPLETED")})}, {"next_cursor", "c"}});
    const auto page = test::await(orders.list());
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_TRUE(page.items[1].isFinal());
    EXPECT_EQ(api.last().path, "/v1/orders");
    EXPECT_EQ(api.last().options.query, (QueryMap{{"limit", {"20"}}}));
    EXPECT_FALSE(api.last().options.sign);

    // The second item lacks required members such as status. One bad order fails the whole list
    // instead of being skipped.
    api.answer(Json{{"items", Json::array({order("PENDING"), Json{{"order_no", "ZM2"}}})}});
    EXPECT_THROW(test::await(orders.list()), FormatError);
}

TEST(OrdersApi, PollSendsTheLastTagAndNotModifiedGivesItBack) {
    test::FakeApi api;
    OrdersApi orders(api.source());
    api.answerConditional(order("PENDING"), QStringLiteral("\"v1\""));
    auto [first, tag] = test::await(orders.poll("ZM1", std::nullopt));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, "PENDING");
    EXPECT_EQ(tag, QStringLiteral("\"v1\""));
    EXPECT_EQ(api.last().path, "/v1/orders/ZM1");
    EXPECT_FALSE(api.last().etag);

    // An answer without a body plays the not-modified reply. The poll then yields no order, so the
    // caller has to keep the one it holds, and the tag comes back for use in the next poll.
    api.answerConditional(std::nullopt, tag);
    auto [unchanged, sameTag] = test::await(orders.poll("ZM1", tag));
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(sameTag, tag);
    EXPECT_EQ(api.last().etag, tag);
}

TEST(OrdersApi, CancelCarriesAFreshKeyEveryTime) {
    test::FakeApi api;
    OrdersApi orders(api.source());
    api.answer(order("CANCELLED"));
    api.answer(order("CANCELLED"));
    EXPECT_TRUE(test::await(orders.cancel("ZM1")).isFinal());
    // Copied before the second cancel, because last() then refers to the newer request.
    const QString first = *api.last().options.idempotencyKey;
    test::await(orders.cancel("ZM1"));
    EXPECT_NE(*api.last().options.idempotencyKey, first);
    EXPECT_TRUE(data::isCanonicalUuid(first));
    EXPECT_EQ(api.last().method, "POST");
    EXPECT_EQ(api.last().path, "/v1/orders/ZM1/cancel");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_FALSE(api.last().options.json);
}

TEST(OrdersApi, OrderNumberStaysOneSegmentOfItsOwnEndpoint) {
    test::FakeApi api;
    OrdersApi orders(api.source());
    api.answer(order("CANCELLED"));
    // Slashes, the question mark, the equals sign and the hash are percent-encoded, so the text
    // can neither climb to another endpoint nor start a query or fragment. Dots stay as they are,
    // being harmless inside a longer segment.
    test::await(orders.cancel("../../auth/logout?x=1#"));
    EXPECT_EQ(api.last().path, "/v1/orders/..%2F..%2Fauth%2Flogout%3Fx%3D1%23/cancel");
    api.answerConditional(std::nullopt, std::nullopt);
    test::await(orders.poll("a b/c", std::nullopt));
    EXPECT_EQ(api.last().path, "/v1/orders/a%20b%2Fc");

    const auto sent = api.requests.size();
    // Encoding cannot help with these: dots are left unescaped, and a segment of just "." or ".."
    // is path navigation, while an empty one names no order. They are therefore refused with an
    // exception.
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_THROW(test::await(orders.cancel(bad)), std::invalid_argument) << bad;
        EXPECT_THROW(test::await(orders.poll(bad, std::nullopt)), std::invalid_argument) << bad;
    }
    EXPECT_EQ(api.requests.size(), sent); // refused before anything was sent
}
