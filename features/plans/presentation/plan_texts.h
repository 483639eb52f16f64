#pragma once

#include "features/plans/data/plan_item.h"

#include <vector>

namespace zm::plans {

// Plans sold by duration, shortest first (a missing duration counts as 0,
// equal durations keep the service's order), and all others in the
// service's order.
struct PlanGroups {
    std::vector<PlanItem> time;
    std::vector<PlanItem> other;
};
PlanGroups groupPlans(const std::vector<PlanItem>& plans);

// A card is highlighted only for the badge "推荐".
bool isHighlightedPlan(const PlanItem& plan);

// "季卡 · 90 天" for a 90-day plan not already named a quarter, else "<days> 天".
QString planSpan(const PlanItem& plan);
// The card's line under the name: span · traffic · devices for a time plan,
// validity for a traffic pack, the shared expiry for any add-on.
QString planMeta(const PlanItem& plan);

} // namespace zm::plans
