/*
 * Sorts plans into the two groups of the screen and words their cards. The type decides both:
 * "TIME" plans are ordered by duration and described in parts, the others keep their order and get
 * a single phrase.
 */
#include "features/plans/presentation/plan_texts.h"

#include <QStringList>

#include <algorithm>

namespace zm::plans {

namespace {
const QString kTime = QStringLiteral("TIME");
}

PlanGroups groupPlans(const std::vector<PlanItem>& plans) {
    PlanGroups groups;
    for (const auto& plan : plans)
        (plan.type == kTime ? groups.time : groups.other).push_back(plan);
    // Durations of 90, none and 30 come out as none, 30, 90.
    std::stable_sort(groups.time.begin(), groups.time.end(), [](const PlanItem& a, const PlanItem& b) {
        return a.durationDays.value_or(0) < b.durationDays.value_or(0);
    });
    return groups;
}

bool isHighlightedPlan(const PlanItem& plan) {
    return plan.badge && *plan.badge == QStringLiteral("推荐");
}

// 90 days give "季卡 · 90 天", but "90 天" when the name already contains 季卡. A missing duration would
// read "0 天", so planMeta asks only when there is one.
QString planSpan(const PlanItem& plan) {
    const qint64 days = plan.durationDays.value_or(0);
    if (days == 90 && !plan.name.contains(QStringLiteral("季卡")))
        return QStringLiteral("季卡 · 90 天");
    return QString::number(days) + QStringLiteral(" 天");
}

// A time plan of 30 days without quota for 3 devices reads "30 天 · 不限流量 · 3 台设备"; an absent
// duration or device limit drops its part and separator.
QString planMeta(const PlanItem& plan) {
    if (plan.type == kTime) {
        QStringList parts;
        if (plan.durationDays)
            parts << planSpan(plan);
        parts << (plan.quotaBytes ? QStringLiteral("含流量额度") : QStringLiteral("不限流量"));
        if (plan.deviceLimit)
            parts << QString::number(*plan.deviceLimit) + QStringLiteral(" 台设备");
        return parts.join(QStringLiteral(" · "));
    }
    if (plan.type == QStringLiteral("TRAFFIC"))
        return plan.durationDays ? QString::number(*plan.durationDays) + QStringLiteral(" 天内有效")
                                 : QStringLiteral("流量包");
    return QStringLiteral("和当前套餐一起到期");
}

} // namespace zm::plans
