// The app's root view against the service stand-in: the payment screen that
// the order confirmation opens in place of every other page is left by its
// back button, by Esc and by a cancel, each time to the orders over the home
// screen, without the confirmation on the way.
#include "tests/features/support/standin_pages.h"
#include "tests/features/support/standin_shell.h"
#include "tools/service-standin/commerce_endpoints.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::orders {
namespace {

struct PayBackRoad : test::StandinSession {
    std::shared_ptr<standin::CommerceBook> book =
        std::make_shared<standin::CommerceBook>(test::StandinPages::harnessStart);
    std::unique_ptr<test::StandinShell> road;

    void SetUp() override {
        startStandin(standin::commerceEndpoints(book, auth));
        road = std::make_unique<test::StandinShell>(standin);
        ASSERT_TRUE(road->open());
        ASSERT_TRUE(road->shows("onboardingPage"));
        ASSERT_TRUE(road->still());
        (void)router().push(QStringLiteral("/onboarding/login"));
        ASSERT_TRUE(road->shows("loginPage"));
        ASSERT_TRUE(road->still());
        scene().type(QStringLiteral("addressField"), kAccountAddress);
        scene().type(QStringLiteral("passwordField"), QStringLiteral("longpassword"));
        scene().pressKey(Qt::Key_Return);
        ASSERT_TRUE(road->shows("homePage"));
        ASSERT_TRUE(road->still());
    }
    void TearDown() override {
        road.reset();
        StandinSession::TearDown();
    }

    test::QmlScene& scene() { return road->scene(); }
    shell::Router& router() { return road->shell().router(); }

    // Plans → the monthly plan → "生成付款信息": the payment screen, alone.
    // Its order number.
    QString reachPayment() {
        (void)router().push(QStringLiteral("/plans"));
        EXPECT_TRUE(road->shows("planCard_month"));
        EXPECT_TRUE(road->still());
        scene().click(QStringLiteral("planCard_month"));
        EXPECT_TRUE(scene().waitFor([&] { return scene().showsText(QStringLiteral("生成付款信息")); }));
        EXPECT_TRUE(road->still());
        scene().click(QStringLiteral("submitOrder"));
        EXPECT_TRUE(road->shows("cancelOrder")) << scene().visibleTexts().join('|').toStdString();
        EXPECT_TRUE(road->still());
        EXPECT_EQ(router().depth(), 1);
        const QStringList parts = router().location().split(QLatin1Char('/'));
        EXPECT_EQ(parts.value(3), QStringLiteral("pay"));
        return parts.value(2);
    }

    // On the orders over the home screen, the order listed.
    void expectOrders(const QString& orderNo) {
        ASSERT_TRUE(road->shows("ordersPage"));
        EXPECT_EQ(router().location(), QStringLiteral("/orders"));
        EXPECT_EQ(router().depth(), 2);
        EXPECT_TRUE(road->shows(("orderTile_" + orderNo).toUtf8().constData()))
            << scene().visibleTexts().join('|').toStdString();
        ASSERT_TRUE(road->still());
        EXPECT_EQ(scene().find(QStringLiteral("payPage")), nullptr);
        router().pop();
        EXPECT_EQ(router().location(), QStringLiteral("/home"));
        ASSERT_TRUE(road->still());
    }

    // The orders the service cancelled. A cancel the service refuses for the
    // device's clock (40105) is repeated by the client, as it must be; on a
    // loaded machine that happens here now and then.
    std::vector<std::string> cancelled() {
        std::vector<std::string> out;
        for (const auto& request : sent("POST", "/v1/orders/"))
            if (request.answeredStatus == 200 && request.path.size() > 7 &&
                request.path.substr(request.path.size() - 7) == "/cancel")
                out.push_back(request.path.substr(11, request.path.size() - 18));
        return out;
    }
};

TEST_F(PayBackRoad, ThePaymentScreenIsLeftByBackByEscAndByACancel) {
    const QString first = reachPayment();
    ASSERT_NE(scene().find(QStringLiteral("appBarBack")), nullptr);
    scene().click(QStringLiteral("appBarBack"));
    expectOrders(first);

    const QString second = reachPayment();
    scene().pressKey(Qt::Key_Escape);
    expectOrders(second);

    const QString third = reachPayment();
    // "取消订单" ends the list, below the window.
    QQuickItem* list = scene().find(QStringLiteral("payList"));
    ASSERT_NE(list, nullptr);
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    scene().settle();
    scene().click(QStringLiteral("cancelOrder"));
    ASSERT_TRUE(road->shows("cancelOrderConfirm"));
    scene().settle(300);
    scene().click(QStringLiteral("cancelOrderConfirm"));
    expectOrders(third);
    // Leaving by back or Esc leaves the order payable.
    EXPECT_EQ(cancelled(), std::vector<std::string>{third.toStdString()});
    EXPECT_TRUE(scene().richTextItems().isEmpty());
}

} // namespace
} // namespace zm::orders
