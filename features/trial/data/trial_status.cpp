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
    TrialStatus s;
    s.eligible = trueOnly(r, "eligible");
    s.reason = r.optionalText("reason");
    return s;
}

TrialGrant TrialGrant::fromJson(const Json& data) {
    const ObjectReader r(data, kMessage);
    TrialGrant g;
    r.text("status");
    g.expireAt = dateTime(r, "expire_at");
    r.integer("tier");
    g.deviceLimit = r.integer("device_limit");
    r.integer("duration_hours");
    g.active = trueOnly(r, "active");
    return g;
}

} // namespace zm::trial
