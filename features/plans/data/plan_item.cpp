/*
 * Parses plans through ObjectReader, with one shared message for any failure. An exception from a
 * single plan leaves parsePlanList too, so a list is returned whole or not at all.
 */
#include "features/plans/data/plan_item.h"

#include "features/common/data/service_json.h"

#include <vector>

namespace zm::plans {
namespace {

const QString kMessage = QStringLiteral("套餐数据无效");

} // namespace

using namespace data;

PlanItem PlanItem::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    PlanItem p;
    p.code = r.text("code");
    p.name = r.text("name");
    p.type = r.text("type");
    // The tier is read but not kept: the call only checks the field.
    r.integer("tier");
    p.listPrice = r.text("list_price");
    p.durationDays = r.optionalInteger("duration_days");
    p.quotaBytes = r.optionalInteger("quota_bytes");
    p.deviceLimit = r.optionalInteger("device_limit");
    p.badge = r.optionalText("badge");
    return p;
}

std::vector<PlanItem> parsePlanList(const Json& data) {
    const ObjectReader r(data, kMessage);
    std::vector<PlanItem> plans;
    // A missing or null "plans" ends here as an empty list, before the array is asked for.
    if (!r.hasNonNull("plans"))
        return plans;
    const Json& list = r.array("plans");
    plans.reserve(list.size());
    for (const Json& item : list)
        plans.push_back(PlanItem::fromJson(item));
    return plans;
}

} // namespace zm::plans
