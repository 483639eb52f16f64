/*
 * Checks what the account calls put on the wire: method, path, signing, body and idempotency key.
 * Each call runs to its end against a fake that records requests in order, and the tests then read
 * the last one or compare two by index. Reading the device list goes unsigned, while logout and
 * removal are signed.
 */
#include "features/account/data/account_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::account;
using Json = json::Json;

TEST(AccountApi, DevicesRemovalAndLogoutRequests) {
    test::FakeApi api;
    AccountApi account(api.source());
    api.answer(Json{{"devices", Json::array({Json{{"id", "d1"}}})}, {"device_limit", 2}});
    EXPECT_EQ(test::await(account.devices()).deviceLimit, 2);
    EXPECT_EQ(api.last().method, "GET");
    EXPECT_EQ(api.last().path, "/v1/devices");
    EXPECT_FALSE(api.last().options.sign);

    test::await(account.logout());
    EXPECT_EQ(api.last().method, "POST");
    EXPECT_EQ(api.last().path, "/v1/auth/logout");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_FALSE(api.last().options.json);
}

TEST(AccountApi, RemovalRepeatsItsKeyAndEscapesTheId) {
    test::FakeApi api;
    AccountApi account(api.source());
    api.failWith(50001);
    EXPECT_ANY_THROW(test::await(account.removeDevice("dev-1")));
    test::await(account.removeDevice("dev-1"));
    // The failed first attempt and its repeat carry the same key, which is how a service can
    // recognise the second as the same removal.
    EXPECT_EQ(api.requests[0].options.idempotencyKey, api.requests[1].options.idempotencyKey);
    EXPECT_EQ(api.last().options.idempotencyKey, QStringLiteral("640f172c-a4f2-5f61-8f03-b5ba36d3e002"));
    EXPECT_EQ(api.last().method, "DELETE");
    EXPECT_EQ(api.last().path, "/v1/devices/dev-1");
    EXPECT_TRUE(api.last().options.sign);

    test::await(account.removeDevice("dev/2?"));
    // The slash becomes %2F and the question mark %3F. Left as they are, they would split the path
    // and begin a query.
    EXPECT_EQ(api.last().path, "/v1/devices/dev%2F2%3F");
    EXPECT_NE(api.last().options.idempotencyKey, api.requests[0].options.idempotencyKey);
    EXPECT_THROW(test::await(account.removeDevice("")), std::invalid_argument);
    // Three requests: the failed removal, its repeat and the one for the escaped id. The call that
    // threw sent none.
    EXPECT_EQ(api.requests.size(), 3u);
}
