/*
 * Formats an Entitlement into short display texts. accountSummaryLine() is the entry for the whole
 * line: a known blocked reason replaces everything, otherwise it joins the plan, device, traffic
 * and expiry texts made by the other functions. Nothing here keeps state, and absent values become
 * fallback texts instead of errors.
 */
#include "features/session/labels/account_summary.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zm::session {
namespace {

// Divides by 1024 until the value is below 1024 or the unit is TB, so larger amounts stay in TB.
// For example, 1536 gives "1.5 KB" and 10240 gives "10 KB".
QString bytes(qint64 count) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(count);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // Decided before rounding, so a value such as 9.96 KB still takes a decimal and prints as
    // "10.0 KB". Plain bytes have no decimal.
    const bool oneDecimal = unit > 0 && value < 10;
    // Halves round away from zero, as the texts elsewhere in the app do.
    const double rounded = oneDecimal ? std::round(value * 10) / 10 : std::round(value);
    return QString::number(rounded, 'f', oneDecimal ? 1 : 0) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

} // namespace

QString planLabel(const Entitlement& entitlement) {
    if (const auto name = entitlement.planName; name && !name->trimmed().isEmpty()) {
        return name->trimmed();
    }
    // A tier of zero or below counts as no tier and falls through to the generic text.
    if (const auto tier = entitlement.tier; tier && *tier > 0) {
        return QStringLiteral("L%1 套餐").arg(*tier);
    }
    return QStringLiteral("套餐");
}

QString accountSummaryLine(const Entitlement& entitlement) {
    // No reason is handled like an unknown one: both go on to the full line below.
    switch (entitlement.blockedReason ? entitlement.blockedReason->code() : BlockedReason::other) {
    case BlockedReason::noPlan:
        return QStringLiteral("还没有套餐 · 可免费试用 24 小时");
    case BlockedReason::expired:
        return QStringLiteral("套餐已到期 · 去续费");
    case BlockedReason::quotaExhausted:
        return QStringLiteral("流量已用完 · 买流量包");
    case BlockedReason::suspended:
        return QStringLiteral("账户已停用 · 联系客服");
    case BlockedReason::other:
        break;
    }
    return planLabel(entitlement) + QStringLiteral(" · 设备 ") + deviceLabel(entitlement) +
           QStringLiteral(" · 流量 ") + trafficLabel(entitlement) + QStringLiteral(" · 到期 ") +
           formatExpiryLocal(entitlement.expireAt);
}

QString formatExpiryLocal(const std::optional<QString>& text) {
    return formatExpiryLocal(text, QTimeZone::systemTimeZone());
}

QString formatExpiryLocal(const std::optional<QString>& text, const QTimeZone& local) {
    static const QString kNone = QStringLiteral("—");
    if (!text || text->isEmpty()) {
        return kNone;
    }
    QString iso = *text;
    // A blank between date and time is as good as "T".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) {
        iso[10] = QLatin1Char('T');
    }
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return kNone;
    }
    // Text without an offset parses as system local time. Rebuilding it from its date and clock
    // time places it in `local` without shifting it, so 08:00 stays 08:00. A text ending in "Z"
    // skips this and is converted below: 08:00 becomes 16:00 at UTC+8.
    if (time.timeSpec() == Qt::LocalTime) {
        time = QDateTime(time.date(), time.time(), local);
    }
    return time.toTimeZone(local).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString trafficLabel(const Entitlement& entitlement) {
    const auto& quota = entitlement.periodQuotaBytes;
    // Only a missing or negative quota is unlimited; a quota of 0 is a real limit and prints as "0
    // B".
    if (!quota || *quota < 0) {
        return QStringLiteral("不限");
    }
    // Missing or negative usage is shown as zero.
    const qint64 used = std::max<qint64>(0, entitlement.periodUsedBytes.value_or(0));
    return bytes(used) + QStringLiteral(" / ") + bytes(*quota);
}

QString deviceLabel(const Entitlement& entitlement) {
    return QString::number(entitlement.deviceCount.value_or(0)) + QLatin1Char('/') +
           QString::number(entitlement.deviceLimit.value_or(0));
}

} // namespace zm::session
