/*
 * Checks the requests TrialApi makes for reading the trial status and for claiming a trial. The
 * status read is an unsigned GET, while the claim is a signed POST that carries the install id
 * from the preferences store. The id store reaches TrialApi through a callback.
 */
#include "core/storage/durable_id_store.h"
#include "features/trial/data/trial_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::trial;
using Json = json::Json;

TEST(TrialApi, ClaimSendsTheStoredInstallIdSigned) {
    test::FakeApi api;
    test::FakePreferencesStore prefs;
    auto ids = std::make_shared<SharedPrefsDurableIdStore>(prefs);
    TrialApi trial(api.source(), [&]() -> std::shared_ptr<DurableIdStore> { return ids; });

    api.answer(Json{{"eligible", true}});
    EXPECT_TRUE(test::await(trial.status()).eligible);
    EXPECT_EQ(api.last().method, "GET");
    EXPECT_EQ(api.last().path, "/v1/trial");
    EXPECT_FALSE(api.last().options.sign);

    // Stored in upper case on purpose: the body must carry the id exactly as stored, without
    // changing its case.
    prefs.values["trial_install_id_v1"] = "6BA7B811-9DAD-11D1-80B4-00C04FD430C8";
    api.answer(Json::parse(R"({"status":"ACTIVE","expire_at":"2024-05-02T08:00:00Z","tier":1,"device_limit":2,
        "duration_hours":24,"active":false})"));
    EXPECT_FALSE(test::await(trial.claim()).active);
    EXPECT_EQ(api.last().method, "POST");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_EQ(api.last().options.json->dump(), R"({"install_id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8"})");

    api.answer(Json{{"status", "ACTIVE"}}); // accepted by the service, but no grant
    EXPECT_THROW(test::await(trial.claim()), FormatError);
}

TEST(TrialApi, ClaimSendsNothingWhenTheNewIdCannotBeStored) {
    test::FakeApi api;
    test::FakePreferencesStore prefs;
    prefs.failWrites = true;
    auto ids = std::make_shared<SharedPrefsDurableIdStore>(prefs);
    TrialApi trial(api.source(), [&]() -> std::shared_ptr<DurableIdStore> { return ids; });
    // With no id stored, a new one has to be saved before it is sent. The failed write therefore
    // stops the claim before any request.
    EXPECT_ANY_THROW(test::await(trial.claim()));
    EXPECT_TRUE(api.requests.empty());
}
