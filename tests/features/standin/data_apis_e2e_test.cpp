// The data APIs and their providers against the service stand-in over TLS,
// with the app's API client signing real requests.
#include "core/network/api/api_client_factory.h"
#include "core/network/api/api_client_provider.h"
#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/security/uuid.h"
#include "features/account/data/account_providers.h"
#include "features/common/data/identifiers.h"
#include "features/invite/data/invite_providers.h"
#include "features/ledger/data/ledger_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/plans/data/plans_providers.h"
#include "features/redeem/data/redeem_providers.h"
#include "features/traffic/data/traffic_providers.h"
#include "features/trial/data/trial_providers.h"
#include "tests/features/support/standin_session.h"
#include "tools/service-standin/commerce_endpoints.h"

#include <QSslCertificate>

#include <gtest/gtest.h>

using namespace zm;
using test::await;

namespace {

struct DataApis : test::StandinSession {
    // Uses the real time, unlike a fixed test clock, because the client checks address proofs
    // against the system clock.
    std::shared_ptr<standin::CommerceBook> book = std::make_shared<standin::CommerceBook>([] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    });

    void SetUp() override { startWith(standin::commerceEndpoints(book, auth)); }
    // Runs the task and returns the code of its ApiException, or 0 if it succeeds. Other
    // exceptions pass through and fail the test, so a transport error is not mistaken for a
    // refusal by the service.
    int codeOf(Task<void> task) {
        try {
            await(std::move(task));
        } catch (const ApiException& e) {
            return e.code();
        }
        return 0;
    }
};

} // namespace

TEST_F(DataApis, PurchaseRoadFromPlansToACompletedOnChainOrder) {
    const auto plans = fetch(plans::plansProvider);
    ASSERT_FALSE(plans.empty());
    const auto api = container->read(plans::plansApiProvider);
    const auto quote = await(api->quote(plans.front().code));
    EXPECT_EQ(quote.baseAmount, plans.front().listPrice);

    // The fault hits one request: the first creation fails and the second reaches the book.
    standin.scriptFault("POST", "/v1/orders", standin::Fault::error(50001, "服务暂时不可用"));
    EXPECT_ANY_THROW(await(api->createOrder(quote.quoteId, "USDT_TRC20")));
    const auto raw = await(api->createOrder(quote.quoteId, "USDT_TRC20"));
    const auto creations = sent("POST", "/v1/orders");
    ASSERT_EQ(creations.size(), 2u);
    // Both attempts are for the same quote and method, so they must carry the same key. If the
    // first had been carried out and just its answer lost, a new key would risk a second order.
    EXPECT_EQ(creations[0].headers.at("idempotency-key"), creations[1].headers.at("idempotency-key"));

    const auto order = orders::OrderView::fromJson(raw);
    EXPECT_EQ(order.status, "PENDING");
    ASSERT_TRUE(order.addressProof && order.receiveAddress && order.network);
    EXPECT_TRUE(order.addressProof->verify(*order.receiveAddress, *order.network, systemClock()));

    const auto ordersApi = container->read(orders::ordersApiProvider);
    const auto [first, tag] = await(ordersApi->poll(order.orderNo, std::nullopt));
    ASSERT_TRUE(first && tag);
    // With a current tag, poll returns no order but hands the tag back, so the caller can go on
    // polling with it.
    const auto [unchanged, sameTag] = await(ordersApi->poll(order.orderNo, tag));
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(sameTag, tag);

    standin.withState([&](auto&) { book->pay(order.orderNo.toStdString(), order.payAmount.toStdString()); });
    const auto [paid, newTag] = await(ordersApi->poll(order.orderNo, tag));
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, "COMPLETED");
    EXPECT_NE(newTag, tag);
    // The order just created comes first in the list, ahead of older ones.
    EXPECT_EQ(fetch(orders::ordersListProvider).front().orderNo, order.orderNo);
}

TEST_F(DataApis, BalanceOrderCancelAndAnOrderNumberThatTriesToLeaveItsPath) {
    standin.withState([&](auto&) { book->setBalance(kAccount.toStdString(), "100"); });
    const auto api = container->read(plans::plansApiProvider);
    const auto done =
        orders::OrderView::fromJson(await(api->createOrder(await(api->quote("month")).quoteId, "BALANCE")));
    EXPECT_EQ(done.status, "COMPLETED");

    const auto pending = orders::OrderView::fromJson(
        await(api->createOrder(await(api->quote("month")).quoteId, "USDT_TRC20")));
    const auto ordersApi = container->read(orders::ordersApiProvider);
    EXPECT_EQ(await(ordersApi->cancel(pending.orderNo)).status, "CANCELLED");
    // Cancelling an order that is already cancelled succeeds with the same status.
    EXPECT_EQ(await(ordersApi->cancel(pending.orderNo)).status, "CANCELLED");
    const auto cancels = sent("POST", "/v1/orders/" + pending.orderNo.toStdString());
    ASSERT_EQ(cancels.size(), 2u);
    // Each cancel call makes its own key, so the second answer above comes from the endpoint and
    // is not a stored repeat.
    EXPECT_NE(cancels[0].headers.at("idempotency-key"), cancels[1].headers.at("idempotency-key"));

    // Signed and accepted as sent, then refused as an unknown order: never the logout endpoint.
    EXPECT_EQ(
        codeOf([&]() -> Task<void> { co_await ordersApi->cancel(QStringLiteral("../../auth/logout")); }()),
        40401);
    // The slashes are encoded, so the whole text stays one path segment under /v1/orders/ and
    // cannot climb to another endpoint.
    EXPECT_EQ(sent("POST", "/v1/orders/").back().path, "/v1/orders/..%2F..%2Fauth%2Flogout/cancel");
    EXPECT_TRUE(sent("POST", "/v1/auth/logout").empty());
}

// Walks through the remaining APIs in one session. Logout has to come last, because the calls
// after it are refused.
TEST_F(DataApis, AccountDevicesTrialTrafficLedgerRedeemAndInvitations) {
    const auto devices = fetch(account::devicesProvider);
    ASSERT_EQ(devices.devices.size(), 2u);
    EXPECT_TRUE(devices.devices[0].isCurrent);
    EXPECT_EQ(devices.devices[1].displayName(), "家里的笔记本");
    EXPECT_EQ(devices.deviceLimit, 3);
    const auto accountApi = container->read(account::accountApiProvider);
    await(accountApi->removeDevice("dev-2"));
    await(accountApi->removeDevice("dev-2")); // the repeat gets the first answer
    // The key is derived from the device id, so both removals send the same one. That is why the
    // second succeeds although the device is already gone.
    EXPECT_EQ(sent("DELETE", "/v1/devices/").back().headers.at("idempotency-key"),
              account::deviceRemovalKey("dev-2").toStdString());
    // Asked from the API again, since the list fetched above was read before the removal.
    EXPECT_EQ(await(accountApi->devices()).devices.size(), 1u);

    EXPECT_TRUE(fetch(trial::trialStatusProvider).eligible);
    EXPECT_TRUE(await(container->read(trial::trialApiProvider)->claim()).active);
    // Claiming stores the install id in the preferences, and it must be a well-formed UUID.
    EXPECT_TRUE(data::isCanonicalUuid(prefs->values.value("trial_install_id_v1")));

    EXPECT_EQ(await(container->read(traffic::trafficApiProvider)->daily(30)).size(), 30u);

    const auto ledgerApi = container->read(ledger::ledgerApiProvider);
    const auto page = await(ledgerApi->list(false, std::nullopt));
    ASSERT_EQ(page.items.size(), 20u);
    ASSERT_TRUE(page.nextCursor);
    const auto next = await(ledgerApi->list(false, page.nextCursor));
    EXPECT_FALSE(next.items.empty());
    EXPECT_FALSE(next.nextCursor);

    const auto redeemApi = container->read(redeem::redeemApiProvider);
    // The spaces around the code are dropped before sending. The next call, without them, is
    // refused as already used, so both name the same card.
    EXPECT_EQ(await(redeemApi->redeem("  ZMMONTH-2024-0001 ")).durationDays, 30);
    // The lambda turns a call that returns a value into the Task<void> that codeOf takes. The task
    // uses the lambda's captures, and it finishes within this expression, while the lambda still
    // exists.
    EXPECT_EQ(codeOf([&]() -> Task<void> { co_await redeemApi->redeem("ZMMONTH-2024-0001"); }()), 40902);

    const auto info = fetch(invite::inviteInfoProvider);
    EXPECT_EQ(info.inviteCode.size(), 6);
    const auto inviteApi = container->read(invite::inviteApiProvider);
    // The code is passed inside a line of text, as it might be pasted. Being refused as one's own
    // shows that the client picked the code out of it.
    EXPECT_EQ(codeOf([&]() -> Task<void> {
                  co_await inviteApi->bind(QStringLiteral("ZomelVPN邀请码 ") + info.inviteCode, newUuidV4(),
                                           QStringLiteral("CLIPBOARD"));
              }()),
              42201); // one's own code
    EXPECT_FALSE(await(inviteApi->rewards(std::nullopt)).items.empty());

    await(accountApi->logout());
    // The session has ended, so the next request is refused instead of answered.
    EXPECT_EQ(codeOf([&]() -> Task<void> { co_await accountApi->devices(); }()), 40103);
}
