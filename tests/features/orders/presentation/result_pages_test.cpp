/*
 * Shows the payment result page and the order list page in a page harness whose account and
 * order-list providers are replaced by gated answers, so a test decides when a read completes or
 * fails. A page is shown first, and its read is released or failed afterwards, which lets the
 * texts of the waiting state be checked before the final ones. Clicks and key presses are judged
 * by the steps the harness's navigator records, since no real navigation takes place.
 */
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/result_models.h"
#include "features/session/labels/account_summary.h"
#include "features/session/state/session_controller.h"
#include "tests/features/settings/gated_answers.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::orders {
namespace {

using json::Json;

// Builds a plan order in which only the number, status and fulfillment result vary. The creation
// time is local, so the list's "2025-03-07 09:05" holds in any time zone, and the amount
// "25.500000" lets a test see that trailing zeros are dropped.
OrderView view(const char* number, const char* status, std::optional<QString> fulfillment = std::nullopt) {
    OrderView o;
    o.orderNo = QString::fromUtf8(number);
    o.orderType = QStringLiteral("PLAN");
    o.status = QString::fromUtf8(status);
    o.planName = QStringLiteral("月卡");
    o.payAmount = QStringLiteral("25.500000");
    o.fulfillmentResult = std::move(fulfillment);
    o.createdAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime);
    return o;
}

// Holds the harness together with the gates its providers read. The overrides capture this, so a
// Scene has to stay where it was constructed.
struct Scene {
    Scene() {
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{meProvider.overrideWith([this](Ref&) { return me.next(); }),
                                  ordersListProvider.overrideWith([this](Ref&) { return list.next(); })},
            QSize(440, 900));
    }
    bool shows(const char* text) { return harness->scene().showsText(QString::fromUtf8(text)); }
    // Needed after an answer or a failure, because the page changes only once the event loop has
    // delivered it; shows() looks at the scene as it is now.
    bool waitShows(const char* text) {
        return harness->scene().waitFor([&] { return shows(text); });
    }

    test::GatedAnswers<Json> me;
    test::GatedAnswers<std::vector<OrderView>> list;
    // Declared last and therefore destroyed first, while the gates its overrides refer to still
    // exist.
    std::unique_ptr<test::PageHarness> harness;
};

// Each block builds its own Scene, so answers and navigator steps don't carry over from one
// variant to the next.
TEST(PayResultPage, ActivatedAndCreditedVariants) {
    const QUrl page(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayResultPage.qml"));
    {
        Scene s;
        ASSERT_TRUE(s.harness->showPage(
            page, new PayResultModel(s.harness->scope(), QStringLiteral("ZM1"), std::nullopt)));
        // The account read is still unanswered here, so the page has to show its syncing text.
        EXPECT_TRUE(s.shows("正在同步…"));
        // Without an order or an expiry: an empty plan name.
        s.me.answer(Json{{"entitlement", nullptr}});
        // The leading space is part of the expectation: the text is the plan name followed by "
        // 已生效", and the name is empty here.
        ASSERT_TRUE(s.waitShows(" 已生效"));
        for (const char* text : {"ACTIVATED · 开通成功", "已开通", "订单号 ZM1", "开始连接"})
            EXPECT_TRUE(s.shows(text)) << text;
        s.harness->scene().click(QStringLiteral("resultHome"));
        ASSERT_EQ(s.harness->navigator().steps.size(), 1u);
        EXPECT_EQ(s.harness->navigator().steps[0].kind, QStringLiteral("go"));
        EXPECT_EQ(s.harness->navigator().steps[0].location, QStringLiteral("/home"));
    }
    {
        Scene s;
        s.harness->showPage(
            page, new PayResultModel(s.harness->scope(), QStringLiteral("ZM2"),
                                     view("ZM2", "COMPLETED", QStringLiteral("CREDITED_TO_BALANCE"))));
        // The account read is never answered in this block: an order credited to the balance gets
        // its final texts from the order alone, without the syncing line.
        for (const char* text : {"BALANCE · 已入余额", "款项已存入余额", "返回首页"})
            EXPECT_TRUE(s.shows(text)) << text;
        EXPECT_FALSE(s.shows("正在同步…"));
    }
    {
        Scene s;
        s.harness->showPage(
            page, new PayResultModel(s.harness->scope(), QStringLiteral("ZM4"), view("ZM4", "COMPLETED")));
        s.me.answer(Json{{"entitlement", {{"plan_name", "年卡"}, {"expire_at", "2030-03-07T01:05:00Z"}}}});
        // The expected expiry goes through the same local formatting as the page, so the check
        // doesn't depend on the machine's time zone.
        const QString line = QStringLiteral("年卡 · 到期 ") +
                             session::formatExpiryLocal(QStringLiteral("2030-03-07T01:05:00Z"));
        EXPECT_TRUE(s.harness->scene().waitFor([&] { return s.harness->scene().showsText(line); }));
    }
    {
        Scene s;
        s.harness->showPage(
            page, new PayResultModel(s.harness->scope(), QStringLiteral("ZM3"), view("ZM3", "COMPLETED")));
        s.me.fail();
        // A failed account read ends the syncing state too. The page still reports the activation
        // but doesn't fall back to the order's own plan name, 月卡.
        ASSERT_TRUE(s.harness->scene().waitFor([&] { return !s.shows("正在同步…"); }));
        EXPECT_TRUE(s.shows("已开通"));
        EXPECT_FALSE(s.shows("月卡 已生效"));
    }
}

TEST(OrdersPage, TilesOpenOnlyPendingAndConfirmingOrders) {
    Scene s;
    ASSERT_TRUE(s.harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrdersPage.qml")),
                                    new OrdersModel(s.harness->scope())));
    // The slash in the number shows that it is escaped in the route: "T/1" has to become "T%2F1",
    // or it would add a path segment.
    auto topup = view("T/1", "CONFIRMING");
    topup.orderType = QStringLiteral("TOPUP");
    // One order per case: paid shows 开通中, confirming shows 确认中, and completed with a credit shows
    // 已入余额 instead of a plain completion. The top-up is titled 充值余额 rather than by its plan name.
    s.list.answer(
        {view("P1", "PAID"), topup, view("C1", "COMPLETED", QStringLiteral("CREDITED_TO_BALANCE"))});
    ASSERT_TRUE(s.waitShows("开通中"));
    for (const char* text : {"订单记录", "25.5 USDT", "充值余额", "确认中", "已入余额", "2025-03-07 09:05"})
        EXPECT_TRUE(s.shows(text)) << text;

    auto& scene = s.harness->scene();
    scene.click(QStringLiteral("orderTile_P1"));
    // A paid order has nothing left to pay, so its tile records no step.
    EXPECT_TRUE(s.harness->navigator().steps.empty());
    scene.click(QStringLiteral("orderTile_T/1"));
    ASSERT_EQ(s.harness->navigator().steps.size(), 1u);
    EXPECT_EQ(s.harness->navigator().steps[0].kind, QStringLiteral("push"));
    EXPECT_EQ(s.harness->navigator().steps[0].location, QStringLiteral("/orders/T%2F1/pay"));
    EXPECT_FALSE(s.harness->navigator().steps[0].extra.isValid());
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    // The keyboard reaches only the tile that opens, and Space opens it.
    ASSERT_TRUE(test::tabTo(scene, QStringLiteral("orderTile_T/1")));
    EXPECT_TRUE(test::focusRing(scene));
    scene.pressKey(Qt::Key_Space);
    ASSERT_EQ(s.harness->navigator().steps.size(), 2u);
    EXPECT_EQ(s.harness->navigator().steps[1].location, QStringLiteral("/orders/T%2F1/pay"));
    // Tab never lands on the paid tile, which matches the click that did nothing.
    EXPECT_FALSE(test::tabTo(scene, QStringLiteral("orderTile_P1")));
}

TEST(OrdersPage, FailureAndEmptyTexts) {
    Scene s;
    s.harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrdersPage.qml")),
                        new OrdersModel(s.harness->scope()));
    s.list.fail();
    ASSERT_TRUE(s.waitShows("无法加载订单"));
    // A reload after the failure shows its progress in the error's place.
    (void)s.harness->container().invalidate(ordersListProvider);
    auto& scene = s.harness->scene();
    // The failed read was call 1. Waiting for call 2 makes sure the reload is really out, and
    // unanswered, before the loading state is checked.
    ASSERT_TRUE(scene.waitFor([&] { return s.list.calls == 2; }));
    EXPECT_NE(scene.find(QStringLiteral("ordersLoading")), nullptr);
    EXPECT_FALSE(s.shows("无法加载订单"));
    s.list.answer({});
    ASSERT_TRUE(s.waitShows("还没有订单"));
    EXPECT_EQ(scene.find(QStringLiteral("ordersLoading")), nullptr);
    // A fresh scene covers an empty list as the very first answer, with no earlier failure behind
    // it.
    Scene e;
    e.harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrdersPage.qml")),
                        new OrdersModel(e.harness->scope()));
    e.list.answer({});
    ASSERT_TRUE(e.waitShows("还没有订单"));
}

} // namespace
} // namespace zm::orders
