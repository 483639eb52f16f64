// The redeem screen against the service stand-in: a month card redeemed, and
// the account summary shows the new plan.
#include "features/redeem/presentation/redeem_model.h"
#include "features/session/data/account_summary.h"
#include "features/session/labels/account_summary.h"
#include "features/session/state/session_controller.h"
#include "tests/features/support/standin_pages.h"

#include <gtest/gtest.h>

namespace zm::redeem {
namespace {

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Redeem/RedeemPage.qml"));

using RedeemScene = test::StandinPages;

TEST_F(RedeemScene, ARedeemedCardChangesTheAccountSummary) {
    // The summary as the home screen watches it.
    auto me = harness->container().watch(meProvider);
    // Empty while there is no value or a fetch is running, even if the previous value is still
    // held. A non-empty line is therefore a settled one.
    const auto summary = [&] {
        const json::Json* value = me.value().valueOrNull();
        return value && !me.value().isLoading()
                   ? session::accountSummaryLine(session::AccountSummary::fromJson(*value).entitlement)
                   : QString();
    };
    ASSERT_TRUE(scene().waitFor([&] { return !summary().isEmpty(); }));
    const QString before = summary();

    ASSERT_NE(harness->showPage(kPage, new RedeemModel(harness->scope())), nullptr);
    type("redeemField", QStringLiteral("  ZMMONTH-2024-0001 "));
    scene().pressKey(Qt::Key_Return);
    ASSERT_TRUE(shows("redeemResultTitle", QStringLiteral("已开通月卡")));
    // The line is compared up to the expiry, whose date is left open.
    EXPECT_TRUE(scene()
                    .find(QStringLiteral("redeemResultLine"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("L1 · 3 台设备 · 按卡面流量 · 到期 ")));
    EXPECT_TRUE(scene().find(QStringLiteral("fieldInput"))->property("text").toString().isEmpty());
    // One press of Enter sends one request.
    EXPECT_EQ(sent("POST", "/v1/redeem-codes").size(), 1u);
    // Both conditions are needed: during the new fetch the line is empty, which also differs from
    // `before` and would end the wait too early.
    ASSERT_TRUE(scene().waitFor([&] { return !summary().isEmpty() && summary() != before; }));
    EXPECT_NE(summary(), before);

    // Used now: the service's word, and the earlier result stays.
    type("redeemField", QStringLiteral("ZMMONTH-2024-0001"));
    scene().click(QStringLiteral("redeemButton"));
    ASSERT_TRUE(shows("redeemError", QStringLiteral("已使用")));
    EXPECT_NE(scene().find(QStringLiteral("redeemResultTitle")), nullptr);
    shot(QStringLiteral("redeem"));
    EXPECT_TRUE(scene().richTextItems().isEmpty());
}

} // namespace
} // namespace zm::redeem
