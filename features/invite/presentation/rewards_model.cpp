/*
 * Feeds the rewards page from two sources: a paged loader over the rewards call, and the
 * invitation information that says whether rewards are enabled. Both report through the single
 * changed signal, after which QML reads the properties again. The rows are built on each read, so
 * their status texts follow the clock at that moment.
 */
#include "features/invite/presentation/rewards_model.h"

#include "features/account/data/account_labels.h"
#include "features/invite/data/invite_providers.h"
#include "features/invite/presentation/reward_format.h"

namespace zm::invite {

RewardsModel::RewardsModel(const ui::PageScope& scope, QObject* parent)
    : PageModel(scope, parent)
    , m_loader([api = container().read(inviteApiProvider)](
                   std::optional<QString> cursor) { return api->rewards(std::move(cursor)); },
               [](const InviteReward& reward) { return reward.id; }, [this] { emit changed(); }) {
    m_info = bindAsync(
        container(), inviteInfoProvider, [](const InviteInfo& info) { return info.rewardsEnabled; }, this);
    // Rewards count as disabled only once a loaded value says so; without a value the flag stays
    // false. std::exchange stores the new state and returns the old one, so changed is emitted
    // only when the flag flips.
    connect(m_info, &QmlAsyncValue::changed, this, [this] {
        const bool disabled = m_info->hasValue() && !m_info->value().toBool();
        if (std::exchange(m_rewardsDisabled, disabled) != disabled)
            emit changed();
    });
    // The value may already be there before the connection is made, and no signal would then
    // announce it.
    m_rewardsDisabled = m_info->hasValue() && !m_info->value().toBool();
    m_refresh = new RefreshAction([this] { return loadPage(true); }, this);
    load(true);
}

QVariantList RewardsModel::rewards() const {
    // One time is taken for the whole list, so all rows are judged at the same instant.
    const QDateTime now = (*container().read(inviteNowProvider))();
    QVariantList list;
    for (const InviteReward& reward : m_loader.items())
        list.push_back(QVariantMap{
            {QStringLiteral("id"), reward.id},
            {QStringLiteral("value"), inviteRewardValue(reward)},
            {QStringLiteral("status"), inviteRewardStatus(reward, now)},
            {QStringLiteral("statusCode"), reward.status},
            {QStringLiteral("hint"), inviteRewardHint(reward)},
            {QStringLiteral("time"),
             (reward.isExample ? QStringLiteral("示例记录") : QStringLiteral("记录时间")) +
                 QStringLiteral(" · ") + account::accountDateLabel(reward.createdAt)},
        });
    return list;
}

} // namespace zm::invite

#include "moc_rewards_model.cpp"
