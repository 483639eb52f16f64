/*
 * Pins down the request a redeem sends: a signed POST whose body holds the trimmed code and
 * nothing else.
 */
#include "features/redeem/data/redeem_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::redeem;
using Json = json::Json;

TEST(RedeemApi, SendsTheTrimmedCodeSigned) {
    test::FakeApi api;
    RedeemApi redeem(api.source());
    api.answer(Json{{"extended", true}});
    // Trimming covers Unicode spaces too: the ideographic space U+3000 goes along with the tab and
    // newline.
    EXPECT_TRUE(test::await(redeem.redeem(QStringLiteral(" \tZM-WEEK-1234\u3000\n"))).extended);
    EXPECT_EQ(api.last().method, "POST");
    EXPECT_EQ(api.last().path, "/v1/redeem-codes");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_FALSE(api.last().options.idempotencyKey);
    EXPECT_EQ(api.last().options.json->dump(), R"({"code":"ZM-WEEK-1234"})");
}
