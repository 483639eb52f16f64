/*
 * Checks the texts and the grouping a plan list is shown with, on plans built by hand and without
 * any page or service. Grouping is compared by plan codes, and the description lines by their full
 * text.
 */
#include "features/plans/presentation/plan_texts.h"

#include <gtest/gtest.h>

namespace zm::plans {
namespace {

// The name equals the code, and the quota, badge and device limit stay unset unless a test changes
// them.
PlanItem plan(const char* code, const char* type, std::optional<qint64> days = std::nullopt) {
    PlanItem p;
    p.code = QString::fromUtf8(code);
    p.name = p.code;
    p.type = QString::fromUtf8(type);
    p.durationDays = days;
    return p;
}

QStringList codes(const std::vector<PlanItem>& plans) {
    QStringList out;
    for (const auto& p : plans)
        out << p.code;
    return out;
}

// The input is deliberately unsorted. A time plan without a duration comes first, then 30 days
// before 365; month and month2 tie at 30 and keep their input order. The other plans aren't sorted
// at all.
TEST(PlanTexts, GroupingSortsTimePlansStablyAndKeepsOthersInOrder) {
    const std::vector<PlanItem> plans{plan("year", "TIME", 365),  plan("pack", "TRAFFIC", 30),
                                      plan("month", "TIME", 30),  plan("open", "TIME"),
                                      plan("month2", "TIME", 30), plan("addon", "ADDON"),
                                      plan("lower", "time", 1)};
    const auto groups = groupPlans(plans);
    EXPECT_EQ(codes(groups.time), (QStringList{"open", "month", "month2", "year"}));
    // Only the exact type "TIME" is sold by duration.
    EXPECT_EQ(codes(groups.other), (QStringList{"pack", "addon", "lower"}));
}

TEST(PlanTexts, MetaLinesAndHighlight) {
    const auto with = [](PlanItem p, auto change) {
        change(p);
        return p;
    };
    // A 90-day plan is prefixed with 季卡 unless its name already contains it. A quota of 0 is still
    // a quota and gives 含流量额度; only an unset one reads as unlimited. The add-on's 30 days don't
    // appear, as it ends with the current plan.
    const struct {
        PlanItem plan;
        const char* meta;
    } cases[] = {
        {with(plan("q", "TIME", 90), [](PlanItem& p) { p.deviceLimit = 3; }),
         "季卡 · 90 天 · 不限流量 · 3 台设备"},
        {with(plan("q", "TIME", 90), [](PlanItem& p) { p.name = QStringLiteral("季卡尊享"); }),
         "90 天 · 不限流量"},
        {with(plan("m", "TIME", 30), [](PlanItem& p) { p.quotaBytes = 0; }), "30 天 · 含流量额度"},
        {plan("x", "TIME"), "不限流量"},
        {plan("t", "TRAFFIC", 30), "30 天内有效"},
        {plan("t", "TRAFFIC"), "流量包"},
        {plan("a", "ADDON", 30), "和当前套餐一起到期"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planMeta(c.plan), QString::fromUtf8(c.meta)) << c.meta;

    // The highlight depends on the badge text being 推荐: no badge or another one isn't enough, and
    // a plan that isn't sold by time can have it too.
    auto badged = plan("b", "TRAFFIC");
    EXPECT_FALSE(isHighlightedPlan(badged));
    badged.badge = QStringLiteral("热卖");
    EXPECT_FALSE(isHighlightedPlan(badged));
    badged.badge = QStringLiteral("推荐");
    EXPECT_TRUE(isHighlightedPlan(badged));
}

} // namespace
} // namespace zm::plans
