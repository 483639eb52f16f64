/*
 * Runs the data providers in a container where the API calls and the preferences store are fakes.
 * Each test sets the fake's reply, awaits a provider's future or an API call, and then checks the
 * parsed value or the recorded requests. The fixture is built anew for each test, so neither
 * requests nor cached provider state carry over from one to the next.
 */
#include "core/providers/core_providers.h"
#include "core/storage/durable_id_store.h"
#include "features/account/data/account_providers.h"
#include "features/common/data/api_calls_provider.h"
#include "features/invite/data/invite_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/plans/data/plans_providers.h"
#include "features/trial/data/trial_providers.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

using namespace zm;
using Json = json::Json;

namespace {

struct Providers : ::testing::Test {
    std::shared_ptr<test::FakeApi> api = std::make_shared<test::FakeApi>();
    std::shared_ptr<test::FakePreferencesStore> prefs = std::make_shared<test::FakePreferencesStore>();
    // Uses `api` and `prefs`, so both have to be declared above it.
    ProviderContainer container{
        {data::apiCallsProvider.overrideWithValue(api), preferencesStoreProvider.overrideWithValue(prefs)}};
};

// A pending order in which the number is the one thing that varies, so tests recognise an order by
// it.
Json order(const char* no) {
    return Json{{"order_no", no},
                {"order_type", "PLAN"},
                {"status", "PENDING"},
                {"pay_method", "BALANCE"},
                {"base_amount", "1"},
                {"pay_amount", "1"},
                {"expires_at", "2024-05-01T08:15:00Z"},
                {"server_time", "2024-05-01T08:00:00Z"}};
}

} // namespace

TEST_F(Providers, ListsAreFetchedWhileWatchedAndAfresh) {
    // A null list reads as an empty one, not as an error.
    api->answer(Json{{"plans", nullptr}});
    {
        // The watch keeps the provider alive while its future is awaited; the end of the block
        // releases it.
        auto watch = container.watch(plans::plansProvider);
        EXPECT_TRUE(test::await(container.future(plans::plansProvider)).empty());
    }
    // The reply names a next cursor, but no further page is requested: the request count at the
    // end leaves room for one request per block.
    api->answer(Json{{"items", Json::array({order("ZM1"), order("ZM2")})}, {"next_cursor", "c"}});
    {
        auto watch = container.watch(orders::ordersListProvider);
        const auto list = test::await(container.future(orders::ordersListProvider));
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].orderNo, "ZM2");
    }
    api->answer(Json{{"items", Json::array({order("ZM3")})}});
    {
        // Dropped when nobody watched it: the next opening reads again.
        auto watch = container.watch(orders::ordersListProvider);
        EXPECT_EQ(test::await(container.future(orders::ordersListProvider)).at(0).orderNo, "ZM3");
    }
    api->answer(Json{{"devices", Json::array()}, {"device_limit", 5}});
    {
        auto watch = container.watch(account::devicesProvider);
        EXPECT_EQ(test::await(container.future(account::devicesProvider)).deviceLimit, 5);
    }
    api->answer(Json{{"invite_code", "ABC234"}, {"rules", ""}, {"stats", Json::object()}});
    {
        auto watch = container.watch(invite::inviteInfoProvider);
        EXPECT_EQ(test::await(container.future(invite::inviteInfoProvider)).inviteCode, "ABC234");
    }
    // Plans, orders, orders again, devices, invite. Index 2 is the second reading of the order
    // list, which shows that the first result was not reused.
    ASSERT_EQ(api->requests.size(), 5u);
    EXPECT_EQ(api->requests[0].path, "/v1/plans");
    EXPECT_EQ(api->requests[2].path, "/v1/orders");
    EXPECT_EQ(api->requests[3].path, "/v1/devices");
    EXPECT_EQ(api->requests[4].path, "/v1/invite");
}

TEST_F(Providers, OneOrderKeyCacheForTheWholeRun) {
    api->failWith(50001);
    // Both calls read the provider afresh with nothing watching it, so the key has to outlive a
    // single read. The failed attempt and its repeat, with the same plan and pay method, must
    // carry the same idempotency key.
    EXPECT_ANY_THROW(test::await(container.read(plans::plansApiProvider)->createOrder("Q", "BALANCE")));
    test::await(container.read(plans::plansApiProvider)->createOrder("Q", "BALANCE"));
    EXPECT_EQ(api->requests[0].options.idempotencyKey, api->requests[1].options.idempotencyKey);
}

TEST_F(Providers, TrialClaimsWithTheInstallIdOfThePreferences) {
    api->answer(Json{{"eligible", true}});
    {
        auto watch = container.watch(trial::trialStatusProvider);
        EXPECT_TRUE(test::await(container.future(trial::trialStatusProvider)).eligible);
    }
    api->answer(
        Json::parse(R"({"status":"ACTIVE","expire_at":"2024-05-02T08:00:00Z","tier":1,"device_limit":2,
        "duration_hours":24,"active":true})"));
    EXPECT_TRUE(test::await(container.read(trial::trialApiProvider)->claim()).active);
    // The test does not write this key itself; the id it reads here was put there by the code
    // under test.
    const QString stored = prefs->values.value("trial_install_id_v1");
    // The whole body is compared, so the claim sends the install id and nothing else.
    EXPECT_EQ(api->last().options.json->dump(), "{\"install_id\":\"" + stored.toStdString() + "\"}");
}

TEST_F(Providers, DeviceRemovalIsRefusedWhereNoVerificationExists) {
    // With no override for the verification, the answer is a plain false rather than an exception.
    EXPECT_FALSE(test::await(container.read(account::deviceRemovalAuthProvider)->confirmIdentity()));
}
