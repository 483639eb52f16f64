/*
 * Checks the requests InviteApi builds and the answers it reads, with FakeApi standing in for the
 * service. Each test queues an answer before it awaits a call, then looks at the last recorded
 * request: its path, query, body, signature flag and idempotency key. Input refused locally must
 * leave the request list empty.
 */
#include "features/invite/data/invite_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::invite;
using Json = json::Json;

TEST(InviteApi, BindSendsTheParsedCodeOrNothing) {
    test::FakeApi api;
    InviteApi invite(api.source());
    // Each pair has one fault: ABC23 is one character short, while ABC234 is a valid code with an
    // unaccepted method. Both end in the same exception text.
    for (const auto& [text, method] : {std::pair{"ABC23", "MANUAL"}, std::pair{"ABC234", "TYPED"}}) {
        try {
            test::await(invite.bind(text, "key-1", method));
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid invite payload");
        }
    }
    EXPECT_TRUE(api.requests.empty());

    api.answer(Json{{"bound", true}, {"reward_description", "各得 3 天"}});
    EXPECT_TRUE(test::await(invite.bind("ZomelVPN邀请码 abc234", "key-1", "CLIPBOARD")).bound);
    EXPECT_EQ(api.last().path, "/v1/invite/bind");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_EQ(api.last().options.idempotencyKey, QStringLiteral("key-1"));
    EXPECT_EQ(api.last().options.json->dump(), R"({"code":"ABC234","method":"CLIPBOARD"})");
}

TEST(InviteApi, InfoAndRewardPages) {
    test::FakeApi api;
    InviteApi invite(api.source());
    api.answer(Json{{"invite_code", "ABC234"}, {"rules", ""}, {"stats", Json::object()}});
    EXPECT_EQ(test::await(invite.info()).inviteCode, "ABC234");
    EXPECT_EQ(api.last().path, "/v1/invite");

    api.answer(Json{{"items", Json::array()}});
    test::await(invite.rewards(std::nullopt));
    EXPECT_EQ(api.last().path, "/v1/invite/rewards");
    EXPECT_EQ(api.last().options.query, (QueryMap{{"limit", {"20"}}}));
    api.answer(Json{{"items", Json::array()}});
    test::await(invite.rewards(QStringLiteral("c2")));
    // Without a cursor the query held the limit alone; a given cursor is added beside it.
    EXPECT_EQ(api.last().options.query, (QueryMap{{"limit", {"20"}}, {"cursor", {"c2"}}}));
    EXPECT_FALSE(api.last().options.sign);
}
