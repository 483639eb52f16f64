/*
 * Pins down how invite codes are normalised and how the JSON of the invitation info, the bind
 * result and the reward pages is turned into values. Most tests start from a valid object, change
 * one field and expect either a parsed value or a rejection with a fixed message. Codes that do
 * not parse give nullopt, whereas malformed JSON raises an error.
 */
#include "features/invite/data/invite_code.h"
#include "features/invite/data/invite_info.h"
#include "features/invite/data/invite_reward.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::invite;
using zm::test::kNull;
using zm::test::with;
using Json = json::Json;

namespace {

// A baseline that accepts binding, so a test that changes one field sees the effect of that field
// alone. The counters mix numbers with the string "2", which parsing has to let through.
Json validInfo() {
    return Json::parse(R"({"invite_code":"ABC234","invite_url":null,"rules":"邀请好友得奖励",
        "stats":{"invited":3,"paid":1,"rewards_pending":"2","rewards_released":0},
        "can_bind":true,"binding_enabled":true,"rewards_enabled":true,"bind_status":"AVAILABLE",
        "bind_deadline":"2024-06-01T00:00:00Z"})");
}

// A pending reward with both times set; the optional days and bytes are left out, so the baseline
// also shows that a reward parses without them.
Json validReward() {
    return Json::parse(R"({"id":"r1","kind":"BALANCE","status":"PENDING","amount":"1.50","is_example":false,
        "created_at":"2024-05-01T08:00:00Z","release_at":"2024-05-08T08:00:00Z"})");
}

} // namespace

TEST(InviteCode, NormalisesTypedAndSharedTexts) {
    const QString code = "ABC234";
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {" abc234\n", true},
        {"ZomelVPN邀请码 ABC234", true},
        {"ZomelVPN邀请码：ABC234", true},
        {"ZomelVPN邀请码 : ABC234", true},
        {"Zomel邀请码:ABC234", true},
        {"ZMINVITE:ABC234", true},
        {"ZMINVITE: ABC234", true},
        {"zomelvpn邀请码 zminvite:abc234", true},
        {"ZomelVPN邀请码: Zomel邀请码: ZMINVITE: ABC234", true},
        {QStringLiteral("\u3000ABC234\u3000"), true}, // ideographic spaces
        {"ZomelVPN邀请码 ::ABC234", false},           // at most one colon
        {"ZMINVITE:ZMINVITE:ABC234", false},          // each prefix at most once
        {"ABC23", false},
        {"ABC2345", false},
        {"ABC230", false},
        {"ABCI23", false},
        {"ABCL23", false},
        {"ABC 234", false},
        {"ＡBC234", false}, // full-width letter
        {"", false},
        {QString(4091, ' ') + "ABC234", false}, // 4097 code units
    };
    // Every valid spelling must come out as the bare upper-case code, whatever prefix, spacing or
    // letter case it came with. A refused text gives nullopt, not an exception.
    for (const auto& c : cases)
        EXPECT_EQ(parseInviteCode(c.text), c.valid ? std::optional<QString>(code) : std::nullopt)
            << c.text.toStdString();
    // 4090 spaces and six characters make 4096 code units, the longest text accepted; the table's
    // 4091 spaces make 4097 and fail. The length is therefore judged before the spaces are
    // trimmed, as both would trim to the same code.
    EXPECT_EQ(parseInviteCode(QString(4090, ' ') + "ABC234"), code);
    // Ties the prefix used for sharing to the parser: a change to one that the other does not
    // follow breaks pasting a shared code.
    EXPECT_EQ(parseInviteCode(QString::fromUtf8(kInviteSharePrefix) + "K7M2QZ"), QStringLiteral("K7M2QZ"));
}

TEST(InviteInfo, FlagsAreTrueOnlyForTrueAndBindingNeedsAll) {
    const InviteInfo info = InviteInfo::fromJson(validInfo());
    EXPECT_TRUE(info.acceptsBinding());
    EXPECT_EQ(info.stats["invited"], 3);
    EXPECT_EQ(info.bindDeadline, QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()));

    // With no status the info still parses, but falls back to DISABLED, so binding stays closed
    // when the service does not say.
    const InviteInfo noStatus = InviteInfo::fromJson(with(validInfo(), "bind_status", std::nullopt));
    EXPECT_EQ(noStatus.bindStatus, "DISABLED");
    EXPECT_FALSE(noStatus.acceptsBinding());
    // The string "true" does not count as true, and it does not make the info invalid either: the
    // flag just reads as false.
    EXPECT_FALSE(InviteInfo::fromJson(with(validInfo(), "can_bind", "true")).acceptsBinding());
    EXPECT_FALSE(InviteInfo::fromJson(with(validInfo(), "binding_enabled", std::nullopt)).acceptsBinding());
    EXPECT_FALSE(InviteInfo::fromJson(with(validInfo(), "bind_status", "BOUND")).acceptsBinding());
    // Text that is no date leaves the deadline unset, while the number 1 in the table below
    // rejects the whole info.
    EXPECT_FALSE(InviteInfo::fromJson(with(validInfo(), "bind_deadline", "soon")).bindDeadline);

    test::expectEachRejected(validInfo(),
                             {{"invite_code", std::nullopt},
                              {"rules", kNull},
                              {"stats", std::nullopt},
                              {"stats", Json::array()},
                              {"invite_url", 1},
                              {"bind_status", 2},
                              {"bind_deadline", 1}},
                             "邀请数据无效", InviteInfo::fromJson);
    // Only the type of these fields is checked: empty strings pass, and an unknown key is ignored.
    test::expectEachAccepted(validInfo(), {{"other", 1}, {"bind_status", ""}, {"invite_code", ""}},
                             InviteInfo::fromJson);
}

TEST(InviteBindResult, BoundOnlyForTrue) {
    const auto r =
        InviteBindResult::fromJson(Json::parse(R"({"bound":true,"reward_description":"双方各得 3 天"})"));
    EXPECT_TRUE(r.bound);
    EXPECT_EQ(r.rewardDescription, "双方各得 3 天");
    // The number 1 is not taken for true, so a bind counts as confirmed only by a real boolean. A
    // null description becomes an empty string.
    const auto empty = InviteBindResult::fromJson(Json::parse(R"({"bound":1,"reward_description":null})"));
    EXPECT_FALSE(empty.bound);
    EXPECT_TRUE(empty.rewardDescription.isEmpty());
}

TEST(InviteReward, PageFailsOnAnyInvalidReward) {
    Json page = {{"items", Json::array({validReward()})}, {"next_cursor", "c2"}};
    const auto parsed = parseRewardPage(page);
    ASSERT_EQ(parsed.items.size(), 1u);
    EXPECT_EQ(parsed.items[0].amount, QStringLiteral("1.50"));
    EXPECT_EQ(parsed.nextCursor, QStringLiteral("c2"));
    EXPECT_FALSE(parseRewardPage(Json{{"items", Json::array()}, {"next_cursor", nullptr}}).nextCursor);
    EXPECT_FALSE(InviteReward::fromJson(with(validReward(), "release_at", kNull)).releaseAt);

    // Unlike the bind deadline, a reward time that cannot be read is an error, even for
    // release_at, which may be null. Amounts must be strings, so 1.5 fails where "1.50" passes.
    test::expectEachRejected(validReward(),
                             {{"id", std::nullopt},
                              {"kind", 1},
                              {"status", kNull},
                              {"days", 1.5},
                              {"bytes", "1"},
                              {"amount", 1.5},
                              {"created_at", std::nullopt},
                              {"created_at", "now"},
                              {"release_at", "later"}},
                             "奖励数据无效", InviteReward::fromJson);
    // The amount is kept as text and not checked to be a number, and negative days pass too.
    test::expectEachAccepted(validReward(),
                             {{"days", -3}, {"amount", "1.5 USDT"}, {"source_account", "A1"}, {"id", ""}},
                             InviteReward::fromJson);
    // The cursor is handed back whole whatever its length, since it must return to the service
    // unchanged to fetch the next page.
    EXPECT_EQ(
        parseRewardPage(Json{{"items", Json::array()}, {"next_cursor", std::string(5000, 'c')}, {"total", 9}})
            .nextCursor->size(),
        5000);
    // In turn: an item that is no object, a missing list, a list of the wrong type and a numeric
    // cursor. One bad item fails the page instead of being skipped.
    for (const Json& bad : {Json{{"items", Json::array({1})}}, Json{{"next_cursor", "c"}},
                            Json{{"items", "x"}}, Json{{"items", Json::array()}, {"next_cursor", 5}}})
        EXPECT_THROW(parseRewardPage(bad), FormatError) << bad.dump();
}
