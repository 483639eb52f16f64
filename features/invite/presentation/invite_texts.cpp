/*
 * Turns the service's bind error codes and bind statuses into the Chinese texts of the invitation
 * screen, and reads counters out of the statistics JSON. The functions keep no state and do not
 * depend on each other. A code, status or counter they do not recognise gives a default text or 0,
 * not an error.
 */
#include "features/invite/presentation/invite_texts.h"

#include <cstdint>

namespace zm::invite {

QString inviteBindErrorText(int code) {
    switch (code) {
    case 40304:
        return QStringLiteral("暂时无法绑定，请稍后查看。");
    case 40402:
        return QStringLiteral("没有找到这个邀请码，请核对后重新输入。");
    case 40901:
        return QStringLiteral("本次请求状态不一致，请刷新页面后重试。");
    case 40903:
        return QStringLiteral("该账户已经绑定过邀请码，请刷新查看。");
    case 40904:
        return QStringLiteral("当前账户已超过绑定期限或已完成付费，无法再绑定。");
    case 42201:
        return QStringLiteral("不能绑定自己的邀请码。");
    case 42901:
        return QStringLiteral("操作过于频繁，请稍后再试。");
    default:
        return QStringLiteral("绑定结果暂未确认，请检查网络后重试。");
    }
}

// These codes are listed apart from the switch above, so a code added there also needs a decision
// here.
bool inviteBindErrorReloads(int code) {
    return code == 40304 || code == 40903 || code == 40904;
}

BindingCardText inviteBindingCardText(const QString& bindStatus, bool acceptsBinding) {
    if (bindStatus == QLatin1String("BOUND"))
        return {QStringLiteral("已绑定邀请码"), QStringLiteral("邀请关系已确认，每个账户只能绑定一次。")};
    if (bindStatus == QLatin1String("PAID"))
        return {QStringLiteral("已完成付费，无法补绑"), QStringLiteral("邀请码需要在首次付费前完成绑定。")};
    if (bindStatus == QLatin1String("EXPIRED"))
        return {QStringLiteral("绑定期限已结束"), QStringLiteral("该账户已超过邀请码补绑期限。")};
    if (bindStatus == QLatin1String("BLOCKED"))
        return {QStringLiteral("暂时无法绑定"), QStringLiteral("当前账户暂不符合绑定条件。")};
    // AVAILABLE without acceptsBinding falls through to the "not open yet" text, the same as an
    // unknown status.
    if (bindStatus == QLatin1String("AVAILABLE") && acceptsBinding)
        return {QStringLiteral("绑定好友邀请码"), QStringLiteral("每个账户只能绑定一次，确认后不能修改。")};
    return {QStringLiteral("邀请码绑定暂未开放"), QStringLiteral("开放后，可在有效期内绑定好友的邀请码。")};
}

qint64 inviteStatValue(const json::Json& stats, const char* key) {
    if (!stats.is_object())
        return 0;
    const auto found = stats.find(key);
    if (found == stats.end() || !found->is_number_integer())
        return 0;
    // is_number_integer is also true for unsigned values, and one above INT64_MAX would turn
    // negative in the conversion: 9223372036854775808 gives 0 here.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return 0;
    return found->get<qint64>();
}

} // namespace zm::invite
