#include "features/invite/data/invite_info.h"

#include "features/common/data/service_json.h"

namespace zm::invite {
namespace {

const QString kMessage = QStringLiteral("邀请数据无效");

} // namespace

using namespace data;

bool InviteInfo::acceptsBinding() const {
    return bindingEnabled && canBind && bindStatus == QLatin1String("AVAILABLE");
}

InviteInfo InviteInfo::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    requireKeys(
        r, {"invite_code", "rules", "stats"},
        {"invite_url", "can_bind", "binding_enabled", "rewards_enabled", "bind_status", "bind_deadline"},
        Scope::answer);
    InviteInfo info;
    info.inviteCode = r.text("invite_code", 1, kMaxIdLength);
    info.inviteUrl = r.optionalText("invite_url", 0, kMaxProseLength);
    info.rules = r.text("rules", 0, kMaxProseLength);
    info.stats = r.object("stats");
    info.canBind = trueOnly(r, "can_bind");
    info.bindingEnabled = trueOnly(r, "binding_enabled");
    info.rewardsEnabled = trueOnly(r, "rewards_enabled");
    info.bindStatus = r.optionalText("bind_status", 1, kMaxIdLength).value_or(QStringLiteral("DISABLED"));
    info.bindDeadline = lenientDateTime(r, "bind_deadline");
    return info;
}

InviteBindResult InviteBindResult::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    requireKeys(r, {}, {"bound", "reward_description"}, Scope::answer);
    InviteBindResult result;
    result.bound = trueOnly(r, "bound");
    result.rewardDescription = r.optionalText("reward_description", 0, kMaxProseLength).value_or(QString());
    return result;
}

} // namespace zm::invite
