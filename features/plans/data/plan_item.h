#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zm::plans {

// One purchasable plan.
struct PlanItem {
    QString code;
    QString name;
    QString type; // "TIME", "TRAFFIC" or an add-on type
    QString listPrice;
    std::optional<qint64> durationDays;
    std::optional<qint64> quotaBytes; // none: unlimited traffic
    std::optional<qint64> deviceLimit;
    std::optional<QString> badge; // "推荐" marks a recommended plan

    // Throws FormatError("套餐数据无效").
    static PlanItem fromJson(const json::Json& value);
};

// The "plans" of the plan list's answer; none counts as the empty list.
std::vector<PlanItem> parsePlanList(const json::Json& data);

} // namespace zm::plans
