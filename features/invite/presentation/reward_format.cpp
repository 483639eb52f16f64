/*
 * Builds the three texts of one invitation reward: its value, its status and the hint that
 * explains the status. Status and hint both switch on the same status string and fall back to a
 * neutral text for one they do not know. Only the status depends on the time, which the caller
 * passes in, normally from the function that inviteNowProvider supplies.
 */
#include "features/invite/presentation/reward_format.h"

#include "core/providers/core_providers.h"
#include "features/account/data/account_labels.h"
#include "features/traffic/data/traffic_day.h"

namespace zm::invite {

// Provides a function, not a time, so that each call asks the clock again; the lambda holds its
// own copy of the clock handle.
const Provider<std::function<QDateTime()>> inviteNowProvider{
    [](Ref& ref) {
        const auto clock = ref.read(clockProvider);
        return std::make_shared<std::function<QDateTime()>>([clock] { return clock->utcNow(); });
    },
    {.name = "inviteNowProvider"}};

// A kind counts only together with its own field. DAYS without days, or with -1, falls through to
// the last text, while 0 gives "0 天".
QString inviteRewardValue(const InviteReward& reward) {
    if (reward.kind == QLatin1String("DAYS") && reward.days && *reward.days >= 0)
        return QString::number(*reward.days) + QStringLiteral(" 天");
    if (reward.kind == QLatin1String("TRAFFIC") && reward.bytes && *reward.bytes >= 0)
        return traffic::formatTrafficBytes(*reward.bytes);
    // The amount is decimal text, and it is wrapped in a JSON string because the label function is
    // called with a JSON value.
    if (reward.kind == QLatin1String("BALANCE") && reward.amount)
        return account::accountBalanceLabel(json::Json(json::toStd(*reward.amount))) +
               QStringLiteral(" USDT");
    return QStringLiteral("奖励信息待确认");
}

QString inviteRewardStatus(const InviteReward& reward, const QDateTime& now) {
    const QString& status = reward.status;
    // PENDING is frozen only while releaseAt is strictly later than now. A release time equal to
    // now, or none at all, already reads "待发放".
    if (status == QLatin1String("PENDING"))
        return reward.releaseAt && *reward.releaseAt > now ? QStringLiteral("冻结中")
                                                           : QStringLiteral("待发放");
    if (status == QLatin1String("REVIEW"))
        return QStringLiteral("审核中");
    if (status == QLatin1String("RELEASED"))
        return QStringLiteral("已发放");
    if (status == QLatin1String("REJECTED"))
        return QStringLiteral("已取消");
    return QStringLiteral("处理中");
}

QString inviteRewardHint(const InviteReward& reward) {
    const QString& status = reward.status;
    if (status == QLatin1String("PENDING")) {
        // The hint looks only at whether a release time is known, not at whether it has passed,
        // which is why it needs no `now`.
        if (!reward.releaseAt)
            return QStringLiteral("冻结期结束后进行发放核验，暂未计入可用权益。");
        return QStringLiteral("冻结结束 · ") + account::accountDateLabel(reward.releaseAt) +
               QStringLiteral("\n到期后仍需通过发放核验。");
    }
    if (status == QLatin1String("REVIEW"))
        return QStringLiteral("正在核验，暂未计入可用权益。");
    if (status == QLatin1String("RELEASED"))
        return QStringLiteral("已计入账户权益，可在账户流水查看。");
    if (status == QLatin1String("REJECTED"))
        return QStringLiteral("此笔奖励已取消，未计入账户权益。");
    return QStringLiteral("处理结果请以最终记录为准。");
}

} // namespace zm::invite
