#include "features/invite/data/invite_reward.h"

namespace zm::invite {
namespace {

const QString kMessage = QStringLiteral("奖励数据无效");

} // namespace

using namespace data;

InviteReward InviteReward::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    requireKeys(r, {"id", "kind", "status", "created_at"},
                {"days", "bytes", "amount", "is_example", "release_at"});
    InviteReward reward;
    reward.id = r.text("id", 1, kMaxIdLength);
    reward.kind = r.text("kind", 1, kMaxIdLength);
    reward.status = r.text("status", 1, kMaxIdLength);
    reward.days = r.optionalInteger("days", 0);
    reward.bytes = r.optionalInteger("bytes", 0);
    reward.amount = optionalDecimal(r, "amount");
    reward.isExample = trueOnly(r, "is_example");
    reward.createdAt = dateTime(r, "created_at");
    reward.releaseAt = optionalDateTime(r, "release_at");
    return reward;
}

Page<InviteReward> parseRewardPage(const Json& data) {
    return parsePage<InviteReward>(data, kMessage, &InviteReward::fromJson);
}

} // namespace zm::invite
