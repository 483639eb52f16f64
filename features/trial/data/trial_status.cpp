#include "features/trial/data/trial_status.h"

#include "features/common/data/service_json.h"

namespace zm::trial {
namespace {

const QString kMessage = QStringLiteral("试用数据无效");

} // namespace

using namespace data;

TrialStatus TrialStatus::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    // Only "eligible" and "reason" decide; the rest is informative and read
    // leniently, so a value of an unexpected form there is ignored.
    requireKeys(r, {},
                {"eligible", "reason", "enabled", "status", "expire_at", "tier", "device_limit",
                 "unlimited_traffic", "duration_hours"},
                Scope::answer);
    TrialStatus s;
    s.eligible = trueOnly(r, "eligible");
    s.reason = r.optionalText("reason", 0, kMaxIdLength);
    return s;
}

TrialGrant TrialGrant::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    requireKeys(r, {"status", "expire_at", "tier", "device_limit", "duration_hours"},
                {"unlimited_traffic", "active"}, Scope::answer);
    TrialGrant g;
    r.text("status", 1, kMaxIdLength);
    g.expireAt = dateTime(r, "expire_at");
    r.integer("tier", 0);
    g.deviceLimit = r.integer("device_limit", 0);
    r.integer("duration_hours", 0);
    g.active = trueOnly(r, "active");
    return g;
}

} // namespace zm::trial
