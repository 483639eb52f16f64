/*
 * Pins the wording a reward gets for its value, its status and its hint. The functions work on a
 * plain InviteReward, and the current time is passed to the status as an argument, so no model,
 * page or clock is needed.
 */
#include "features/invite/presentation/reward_format.h"

#include <gtest/gtest.h>

namespace zm::invite {
namespace {

// Days, bytes, amount and release time stay unset, so a test adds just the field it is about.
InviteReward reward(const char* kind, const char* status) {
    InviteReward r;
    r.id = QStringLiteral("r1");
    r.kind = QString::fromUtf8(kind);
    r.status = QString::fromUtf8(status);
    return r;
}

TEST(RewardFormat, Value) {
    auto days = reward("DAYS", "RELEASED");
    // An unset count and a negative one both give the fallback text, while zero is a real value
    // and reads "0 天".
    EXPECT_EQ(inviteRewardValue(days), QStringLiteral("奖励信息待确认"));
    days.days = 0;
    EXPECT_EQ(inviteRewardValue(days), QStringLiteral("0 天"));
    days.days = -1;
    EXPECT_EQ(inviteRewardValue(days), QStringLiteral("奖励信息待确认"));
    auto traffic = reward("TRAFFIC", "RELEASED");
    // Units step by 1024: 1536 / 1024 = 1.5.
    traffic.bytes = 1536;
    EXPECT_EQ(inviteRewardValue(traffic), QStringLiteral("1.5 KB"));
    auto balance = reward("BALANCE", "RELEASED");
    balance.amount = QStringLiteral("1.50");
    EXPECT_EQ(inviteRewardValue(balance), QStringLiteral("1.5 USDT"));
    // The amount is still set, but the kind decides which field is read. DAYS without days falls
    // back instead of showing the amount.
    balance.kind = QStringLiteral("DAYS");
    EXPECT_EQ(inviteRewardValue(balance), QStringLiteral("奖励信息待确认"));
}

TEST(RewardFormat, StatusAndHintAtAGivenTime) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T00:00:00Z"), Qt::ISODate);
    auto frozen = reward("PENDING", "");
    frozen.status = QStringLiteral("PENDING");
    EXPECT_EQ(inviteRewardStatus(frozen, now), QStringLiteral("待发放"));
    EXPECT_EQ(inviteRewardHint(frozen), QStringLiteral("冻结期结束后进行发放核验，暂未计入可用权益。"));
    frozen.releaseAt = now.addSecs(60);
    EXPECT_EQ(inviteRewardStatus(frozen, now), QStringLiteral("冻结中"));
    // The release moment itself already counts as released: at now + 60 s, equal to releaseAt, the
    // reward is no longer frozen.
    EXPECT_EQ(inviteRewardStatus(frozen, now.addSecs(60)), QStringLiteral("待发放"));
    EXPECT_TRUE(inviteRewardHint(frozen).startsWith(QStringLiteral("冻结结束 · ")));
    EXPECT_TRUE(inviteRewardHint(frozen).endsWith(QStringLiteral("\n到期后仍需通过发放核验。")));

    // These statuses ignore the release time, and an unrecognised one gets the neutral "处理中" text.
    const struct {
        const char* status;
        const char* label;
        const char* hint;
    } cases[] = {
        {"REVIEW", "审核中", "正在核验，暂未计入可用权益。"},
        {"RELEASED", "已发放", "已计入账户权益，可在账户流水查看。"},
        {"REJECTED", "已取消", "此笔奖励已取消，未计入账户权益。"},
        {"UNKNOWN", "处理中", "处理结果请以最终记录为准。"},
    };
    for (const auto& c : cases) {
        const auto r = reward("DAYS", c.status);
        EXPECT_EQ(inviteRewardStatus(r, now), QString::fromUtf8(c.label));
        EXPECT_EQ(inviteRewardHint(r), QString::fromUtf8(c.hint));
    }
}

} // namespace
} // namespace zm::invite
