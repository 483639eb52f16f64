/*
 * Turns connection status, blocked reasons, failures and the node list into the words, colours and
 * choices of the home screen. Status goes through two stages: isBlocked and displayedStatus settle
 * which status to show, and the eyebrow and colour functions expect that shown value, while
 * powerStep works from the raw one. The remaining functions build sheet, card and number texts
 * from plain values.
 */
#include "features/home/presentation/home_rules.h"

#include "core/views/palette.h"

#include "features/connection/selection/probing.h"
#include "features/nodes/data/countries.h"
#include "platform/vpn/profiles/egress_profile.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zm::home {

using vpn::VpnStatus;

namespace {
const QColor kInk(palette::kInk);
const QColor kTeal(palette::kTeal);
const QColor kMoss(palette::kMoss);
const QColor kAmber(palette::kAmber);
const QColor kGreyInk(palette::kGreyInk);
const QColor kSignalRed(palette::kSignalRed);

// Divides by 1024 while at least 1024, at most three times.
int scaleDown(double& value) {
    int steps = 0;
    // The cap keeps the count a valid index into the callers' four unit names: 1536 becomes 1.5
    // after one step, while 2^40 stops at 1024 after three.
    while (value >= 1024 && steps < 3) {
        value /= 1024;
        ++steps;
    }
    return steps;
}
} // namespace

bool isAccessBlock(const session::BlockedReason& reason) {
    return reason != AccessBlock::other;
}

std::optional<AccessBlock> accessBlockOf(vpn::FailureCode failure) {
    switch (failure) {
    case vpn::FailureCode::noPlan:
        return AccessBlock::noPlan;
    case vpn::FailureCode::quotaExhausted:
        return AccessBlock::quotaExhausted;
    default:
        return std::nullopt;
    }
}

bool isBlocked(const StatusInputs& in) {
    if (in.reason && isAccessBlock(*in.reason))
        return true;
    // The failure code is the last one seen and may be stale, so it counts only while the raw
    // status is error.
    return in.raw == VpnStatus::error && in.failureCode && accessBlockOf(*in.failureCode);
}

VpnStatus displayedStatus(const StatusInputs& in) {
    // Only an error is replaced: an error with noPlan shows as disconnected, but a connected
    // tunnel whose plan has expired still shows as connected.
    return in.raw == VpnStatus::error && isBlocked(in) ? VpnStatus::disconnected : in.raw;
}

QString statusWord(const StatusInputs& in) {
    switch (displayedStatus(in)) {
    case VpnStatus::disconnected:
        return QStringLiteral("未连接");
    case VpnStatus::connecting:
        return QStringLiteral("正在连接…");
    case VpnStatus::connected:
        return in.demo ? QStringLiteral("模拟已连接") : QStringLiteral("已连接");
    case VpnStatus::reconnecting:
        return QStringLiteral("重连中");
    case VpnStatus::disconnecting:
        return QStringLiteral("正在断开");
    case VpnStatus::error:
        // An empty failureCode compares unequal, so an error without a code gets the generic text
        // below.
        if (in.failureCode == vpn::FailureCode::deviceLimit && !in.failureMessage.isEmpty())
            return in.failureMessage;
        return QStringLiteral("连接失败");
    }
    return {};
}

QString statusEyebrow(VpnStatus displayed) {
    switch (displayed) {
    case VpnStatus::connected:
        return QStringLiteral("PROTECTED · 已加密");
    case VpnStatus::connecting:
    case VpnStatus::reconnecting:
        return QStringLiteral("LINKING · 建立隧道");
    case VpnStatus::error:
        return QStringLiteral("ATTENTION · 需要处理");
    default:
        return QStringLiteral("STATUS · 连接状态");
    }
}

QColor statusColour(VpnStatus displayed) {
    switch (displayed) {
    case VpnStatus::disconnected:
        return kInk;
    case VpnStatus::connecting:
        return kTeal;
    case VpnStatus::connected:
        return kMoss;
    case VpnStatus::reconnecting:
        return kAmber;
    case VpnStatus::disconnecting:
        return kGreyInk;
    case VpnStatus::error:
        return kSignalRed;
    }
    return kInk;
}

QColor eyebrowColour(VpnStatus displayed) {
    const QColor colour = statusColour(displayed);
    return colour == kInk ? kMoss : colour;
}

PowerStep powerStep(const std::optional<session::BlockedReason>& reason, VpnStatus raw) {
    // With reason expired, a raw error opens the sheet while connected or connecting toggles. A
    // reason of other toggles too, and so does an error known as a block only from its failure
    // code, since that code is not passed in.
    const bool startsConnect = raw == VpnStatus::disconnected || raw == VpnStatus::error;
    return startsConnect && reason && isAccessBlock(*reason) ? PowerStep::openSheet : PowerStep::toggle;
}

AccessSheet accessSheet(AccessBlock block) {
    AccessSheet sheet;
    sheet.block = block;
    switch (block) {
    case AccessBlock::expired:
        sheet.headline = QStringLiteral("套餐已到期");
        sheet.body = QStringLiteral("套餐已经到期。续费或兑换之后就能连接。");
        break;
    case AccessBlock::quotaExhausted:
        sheet.headline = QStringLiteral("流量已用完");
        sheet.body = QStringLiteral("流量用完了。补充之后就能连接。");
        break;
    case AccessBlock::suspended:
        sheet.headline = QStringLiteral("账户暂不可用");
        sheet.body = QStringLiteral("账户已停用。请联系客服，换线路解决不了。");
        break;
    case AccessBlock::noPlan:
    case AccessBlock::other:
        sheet.headline = QStringLiteral("还没开通");
        sheet.body = QStringLiteral("新用户可免费试用 24 小时，或选一个套餐继续使用。");
        break;
    }
    // The offers follow from the block: noPlan gets trial, plans and redeem; expired gets plans
    // and redeem; quotaExhausted gets only the plans button, worded for traffic packs; suspended
    // gets none. other borrows the noPlan text but carries neither trial nor redeem.
    sheet.trial = block == AccessBlock::noPlan;
    if (block != AccessBlock::suspended)
        sheet.plansLabel =
            block == AccessBlock::quotaExhausted ? QStringLiteral("买流量包") : QStringLiteral("查看套餐");
    sheet.redeem = block == AccessBlock::noPlan || block == AccessBlock::expired;
    return sheet;
}

AutoConnect autoConnectStep(bool prefsLoaded, bool autoConnect,
                            const std::optional<session::BlockedReason>& reason, VpnStatus current) {
    if (!prefsLoaded || !autoConnect)
        return AutoConnect::wait;
    // Any reason ends the attempt, even other, which powerStep would let through.
    if (reason)
        return AutoConnect::giveUp;
    return current == VpnStatus::disconnected ? AutoConnect::connect : AutoConnect::wait;
}

QString formatBytes(std::uint64_t bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(bytes);
    const int steps = scaleDown(value);
    // One decimal only for scaled values under 10: 1536 gives "1.5 KB", 10240 gives "10 KB" and
    // 512 gives "512 B".
    const QString number =
        steps > 0 && value < 10 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[steps]);
}

QString formatRate(double bytesPerSecond) {
    static const char* const units[] = {"B/s", "KB/s", "MB/s", "GB/s"};
    // Negative, NaN and infinite rates read as "0 B/s"; an infinite one would otherwise stay
    // infinite through the divisions.
    double value = std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? bytesPerSecond : 0;
    const int steps = scaleDown(value);
    // Halves round away from zero: 1280 B/s is "1.3 KB/s".
    const QString number = steps == 0 ? QString::number(std::round(value), 'f', 0)
                                      : QString::number(std::round(value * 10) / 10, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[steps]);
}

QString formatDuration(std::chrono::milliseconds span) {
    // Part seconds are cut off and a negative span counts as zero. 3661999 ms gives 3661 s, so
    // "01:01:01"; hours are not wrapped into days, so 100 hours reads "100:00:00".
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count());
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) {
    // Compares b with the room left above a, which cannot wrap, instead of testing a sum that may
    // already have: with a two below the maximum and b at 3, the result is the maximum.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

bool isCanonicalOrderNo(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(text).hasMatch();
}

QString accountNumberText(const session::AccountSummary& me) {
    return me.accountNo && !me.accountNo->isEmpty() ? *me.accountNo : QStringLiteral("—");
}

LineCard lineCard(const std::optional<QString>& selected, const nodes::NodeItem* line, bool loading,
                  const QString& hint) {
    // The order of the checks matters: loading wins over a line that was passed in, and only past
    // the null check may line be read.
    if (!selected)
        return {{}, QStringLiteral("自动选择"), hint};
    if (loading)
        return {{}, QStringLiteral("已选线路"), QStringLiteral("正在更新线路状态")};
    if (!line)
        return {{}, QStringLiteral("已选线路"), QStringLiteral("列表中找不到，请刷新或重新选择")};
    const QString flag = nodes::countryFlag(line->countryCode);
    if (!line->available)
        return {flag, line->name, line->unavailableLabel()};
    QStringList parts{nodes::countryName(line->countryCode)};
    if (!line->city.isEmpty())
        parts << line->city;
    // Only egress lines name a protocol, the first of their list, and mention UDP; anything but
    // true in supportsUdp brings the note.
    if (line->isEgress()) {
        if (!line->protocols.isEmpty())
            parts << vpn::egressProtocolLabel(line->protocols.front());
        if (line->supportsUdp != true)
            parts << QStringLiteral("不支持 UDP");
    }
    return {flag, line->name, parts.join(QStringLiteral(" · "))};
}

QString autoHint(const nodes::NodeList* lines) {
    if (lines) {
        bool probeable = false;
        bool egress = false;
        for (const auto& line : *lines) {
            if (!line.isEgress() && line.available && line.host && line.port)
                probeable = true;
            if (line.isEgress() && connection::canAutoSelect(line, true))
                egress = true;
        }
        // The egress text needs both: no ordinary line that could be probed, and an egress line
        // that can be chosen automatically. A single available line with host and port brings back
        // the latency text, which also serves a null or empty list.
        if (!probeable && egress)
            return QStringLiteral("连接时自动使用可用线路");
    }
    return QStringLiteral("连接时按本机延迟检测选择可用线路");
}

} // namespace zm::home
