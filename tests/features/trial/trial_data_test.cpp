/*
 * Tests how trial answers are parsed and how the install id is kept. TrialStatus is lenient about
 * most members, whereas TrialGrant refuses an answer with a required member missing or of the
 * wrong type. The install id tests run against a fake preferences store and cover reuse,
 * replacement and a failing write.
 */
#include "core/storage/durable_id_store.h"
#include "features/common/data/identifiers.h"
#include "features/trial/data/install_id.h"
#include "features/trial/data/trial_status.h"
#include "tests/features/support/json_cases.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::trial;
using zm::test::kNull;
using Json = json::Json;

namespace {

const QString kMessage = QStringLiteral("试用数据无效");

Json validGrant() {
    return Json::parse(R"({"status":"ACTIVE","expire_at":"2024-05-02T08:00:00Z","tier":1,"device_limit":2,
        "unlimited_traffic":true,"duration_hours":24,"active":true})");
}

} // namespace

// Only a JSON true makes the trial eligible; the text "true" does not. A null reason counts as
// none, but a number is an error.
TEST(TrialStatus, EligibleOnlyForTrueAndReasonMustBeText) {
    EXPECT_TRUE(TrialStatus::fromJson(Json::parse(R"({"eligible":true})")).eligible);
    EXPECT_FALSE(TrialStatus::fromJson(Json::parse(R"({"eligible":"true"})")).eligible);
    const TrialStatus no = TrialStatus::fromJson(
        Json::parse(R"({"eligible":false,"reason":"DISABLED","enabled":"yes","tier":"x","expire_at":5})"));
    EXPECT_EQ(no.reason, QStringLiteral("DISABLED")); // the informative keys are read leniently
    EXPECT_FALSE(TrialStatus::fromJson(Json::parse(R"({"eligible":true,"reason":null})")).reason);
    test::expectEachRejected(Json::parse(R"({"eligible":true})"), {{"reason", 5}}, kMessage,
                             TrialStatus::fromJson);
    EXPECT_TRUE(TrialStatus::fromJson(Json::parse(R"({"eligible":true,"other":1})")).eligible);
}

TEST(TrialGrant, RequiresItsMembers) {
    const TrialGrant g = TrialGrant::fromJson(validGrant());
    EXPECT_TRUE(g.active);
    EXPECT_EQ(g.deviceLimit, 2);
    EXPECT_EQ(g.expireAt, QDateTime(QDate(2024, 5, 2), QTime(8, 0), QTimeZone::utc()));
    EXPECT_FALSE(TrialGrant::fromJson(test::with(validGrant(), "active", false)).active); // claimed before
    // Each change is applied to an otherwise valid grant. A tier of 1.0 is refused although it
    // equals 1, because the member must be a JSON integer.
    test::expectEachRejected(validGrant(),
                             {{"status", std::nullopt},
                              {"expire_at", "tomorrow"},
                              {"expire_at", kNull},
                              {"tier", 1.0},
                              {"device_limit", std::nullopt},
                              {"duration_hours", "24"}},
                             kMessage, TrialGrant::fromJson);
    // Only the types are checked, not the values: a negative tier, an empty status and an unknown
    // member all pass.
    test::expectEachAccepted(validGrant(), {{"tier", -1}, {"status", ""}, {"granted_by", "PROMO"}},
                             TrialGrant::fromJson);
}

TEST(TrialInstallId, KeepsAValidStoredIdAndReplacesAnythingElse) {
    test::FakePreferencesStore prefs;
    SharedPrefsDurableIdStore store(prefs);
    const QString upper = "6BA7B811-9DAD-11D1-80B4-00C04FD430C8";
    prefs.values["trial_install_id_v1"] = upper;
    EXPECT_EQ(test::await(trialInstallId(store)), upper);

    // Text that is no UUID is replaced, and the new id is written back. The next call must return
    // that same id, or the installation would change identity between claims.
    prefs.values["trial_install_id_v1"] = "not-a-uuid";
    const QString fresh = test::await(trialInstallId(store));
    EXPECT_TRUE(data::isCanonicalUuid(fresh));
    EXPECT_EQ(prefs.values["trial_install_id_v1"], fresh);
    EXPECT_EQ(test::await(trialInstallId(store)), fresh);

    // Without a stored id and with writes failing, the call has to throw rather than hand out an
    // id that would be lost.
    prefs.values.clear();
    prefs.failWrites = true;
    EXPECT_ANY_THROW(test::await(trialInstallId(store)));
}
