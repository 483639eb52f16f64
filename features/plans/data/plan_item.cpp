#include "features/plans/data/plan_item.h"

#include "features/common/data/service_json.h"

namespace zm::plans {
namespace {

const QString kMessage = QStringLiteral("套餐数据无效");

} // namespace

using namespace data;

PlanItem PlanItem::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    requireKeys(r, {"code", "name", "type", "tier", "list_price"},
                {"duration_days", "quota_bytes", "device_limit", "badge"});
    PlanItem p;
    p.code = r.text("code", 1, kMaxIdLength);
    p.name = r.text("name", 1, kMaxNameLength);
    p.type = r.text("type", 1, kMaxIdLength);
    r.integer("tier", 0);
    p.listPrice = decimal(r, "list_price");
    p.durationDays = r.optionalInteger("duration_days", 0);
    p.quotaBytes = r.optionalInteger("quota_bytes", 0);
    p.deviceLimit = r.optionalInteger("device_limit", 0);
    p.badge = r.optionalText("badge", 0, kMaxNameLength);
    return p;
}

std::vector<PlanItem> parsePlanList(const Json& data) {
    const ObjectReader r(data, kMessage);
    requireKeys(r, {}, {"plans"}, Scope::answer);
    std::vector<PlanItem> plans;
    if (!r.hasNonNull("plans"))
        return plans;
    const Json& list = r.array("plans");
    plans.reserve(list.size());
    for (const Json& item : list)
        plans.push_back(PlanItem::fromJson(item));
    return plans;
}

} // namespace zm::plans
