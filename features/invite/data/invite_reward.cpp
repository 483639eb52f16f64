/*
 * Parses reward records and pages of them, with one error message for both. A page hands each
 * entry to InviteReward::fromJson.
 */
#include "features/invite/data/invite_reward.h"

namespace zm::invite {
namespace {

const QString kRewardMessage = QStringLiteral("奖励数据无效");

} // namespace

using namespace data;

InviteReward InviteReward::fromJson(const Json& value) {
    const ObjectReader r(value, kRewardMessage);
    InviteReward reward;
    reward.id = r.text("id");
    reward.kind = r.text("kind");
    reward.status = r.text("status");
    // Days, bytes and amount may each be absent. The amount stays text, so no decimal digits are
    // lost to floating point.
    reward.days = r.optionalInteger("days");
    reward.bytes = r.optionalInteger("bytes");
    reward.amount = r.optionalText("amount");
    reward.isExample = trueOnly(r, "is_example");
    reward.createdAt = dateTime(r, "created_at");
    reward.releaseAt = optionalDateTime(r, "release_at");
    return reward;
}

Page<InviteReward> parseRewardPage(const Json& data) {
    return parsePage<InviteReward>(data, kRewardMessage, &InviteReward::fromJson);
}

} // namespace zm::invite
