/*
 * Reads the invitation programme's state and the result of a bind from JSON, and decides whether
 * binding is open. Both readers report bad data with the same message.
 */
#include "features/invite/data/invite_info.h"

#include "features/common/data/service_json.h"

namespace zm::invite {
namespace {

const QString kInfoMessage = QStringLiteral("邀请数据无效");

} // namespace

using namespace data;

// Both flags and the status must agree: "BOUND" refuses even when both flags are true.
bool InviteInfo::acceptsBinding() const {
    return bindingEnabled && canBind && bindStatus == QLatin1String("AVAILABLE");
}

InviteInfo InviteInfo::fromJson(const Json& data) {
    const ObjectReader r(data, kInfoMessage);
    InviteInfo info;
    info.inviteCode = r.text("invite_code");
    info.inviteUrl = r.optionalText("invite_url");
    info.rules = r.text("rules");
    info.stats = r.object("stats");
    info.canBind = trueOnly(r, "can_bind");
    info.bindingEnabled = trueOnly(r, "binding_enabled");
    info.rewardsEnabled = trueOnly(r, "rewards_enabled");
    // An absent status becomes "DISABLED", so acceptsBinding() is false for it whatever the flags
    // say.
    info.bindStatus = r.optionalText("bind_status").value_or(QStringLiteral("DISABLED"));
    info.bindDeadline = lenientDateTime(r, "bind_deadline");
    return info;
}

InviteBindResult InviteBindResult::fromJson(const Json& data) {
    const ObjectReader r(data, kInfoMessage);
    InviteBindResult result;
    result.bound = trueOnly(r, "bound");
    result.rewardDescription = r.optionalText("reward_description").value_or(QString());
    return result;
}

} // namespace zm::invite
