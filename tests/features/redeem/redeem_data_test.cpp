/*
 * Pins down how a redeem result is read from JSON: which gaps get a default, which wrong kinds are
 * tolerated and which fail the whole result.
 */
#include "features/redeem/data/redeem_result.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::redeem;
using zm::test::kNull;
using Json = json::Json;

TEST(RedeemResult, DefaultsForWhatTheServiceLeavesOut) {
    const RedeemResult r = RedeemResult::fromJson(Json::parse(R"({"extended":true})"));
    EXPECT_EQ(r.cardName, "兑换卡");
    EXPECT_EQ(r.durationDays, 0);
    EXPECT_EQ(r.tier, 0);
    EXPECT_EQ(r.deviceLimit, 0);
    EXPECT_FALSE(r.unlimitedTraffic);
    EXPECT_TRUE(r.extended);
    EXPECT_FALSE(r.expireAt);

    // `extended` counts as set for a JSON true alone; the text "yes" reads as false without an
    // error.
    const RedeemResult full =
        RedeemResult::fromJson(Json::parse(R"({"card_name":"月卡","duration_days":30,"tier":2,
        "device_limit":3,"unlimited_traffic":true,"extended":"yes","expire_at":"2024-06-01T00:00:00Z"})"));
    EXPECT_EQ(full.cardName, "月卡");
    EXPECT_EQ(full.durationDays, 30);
    EXPECT_TRUE(full.unlimitedTraffic);
    EXPECT_FALSE(full.extended);
    EXPECT_TRUE(full.expireAt);
    // A date that cannot be parsed is dropped, whereas a number in its place is refused in the
    // next test.
    EXPECT_FALSE(RedeemResult::fromJson(Json::parse(R"({"expire_at":"soon"})")).expireAt);
}

TEST(RedeemResult, WrongKindsFail) {
    // Whole-valued 30.0 is refused as well: the days must be a JSON integer.
    test::expectEachRejected(Json::object(),
                             {{"card_name", 1},
                              {"duration_days", 30.0},
                              {"tier", "2"},
                              {"device_limit", true},
                              {"expire_at", 1717200000}},
                             "兑换结果无效", RedeemResult::fromJson);
    // Unknown keys are ignored and negative days pass.
    test::expectEachAccepted(Json::object(), {{"code", "X"}, {"duration_days", -7}}, RedeemResult::fromJson);
    EXPECT_EQ(RedeemResult::fromJson(Json{{"card_name", nullptr}}).cardName, "兑换卡");
}
