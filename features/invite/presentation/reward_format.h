#pragma once

#include "core/state/provider.h"
#include "features/invite/data/invite_reward.h"

#include <functional>

namespace zm::invite {

// The current time for the reward labels; replaceable so tests fix it.
extern const Provider<std::function<QDateTime()>> inviteNowProvider;

// "3 天", a byte text, "1.5 USDT", or "奖励信息待确认".
QString inviteRewardValue(const InviteReward& reward);
// The status at `now`: "冻结中", "待发放", "审核中", "已发放", "已取消" or "处理中".
QString inviteRewardStatus(const InviteReward& reward, const QDateTime& now);
// What the status means for the user.
QString inviteRewardHint(const InviteReward& reward);

} // namespace zm::invite
