/*
 * Drives the order confirmation page and its model against scripted service answers, without a
 * network. A scene queues a quote, creates the model, which asks for that quote by itself, and
 * shows the page over it. The tests then click or submit, and check the texts, the payment method,
 * the navigation steps and the requests sent. Answers are consumed in the order they were queued,
 * so a test scripts the reply to a submit before it submits. The account summary is replaced by a
 * counter, which shows whether an order made the app read it again.
 */
#include "core/network/api/api_exception.h"
#include "features/orders/data/order_view.h"
#include "features/orders/presentation/order_confirm_model.h"
#include "features/plans/data/plans_providers.h"
#include "features/session/state/session_controller.h"
#include "tests/features/support/fake_api.h"
#include "tests/features/support/pending_api.h"
#include "tests/support/await.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>

namespace zm::orders {
namespace {

using json::Json;

const QUrl kConfirmPage(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrderConfirmPage.qml"));

// The amounts stay texts, as the service sends them, so a test can pass a balance that is no
// number at all. The base amount carries six decimals to make the page trim it: "10.000000" has to
// appear as "10 USDT".
Json quote(const char* balance, const char* base = "10.000000") {
    return Json{{"quote_id", "q-1"},
                {"plan", {{"name", "月卡"}}},
                {"change_type", "SOMETHING_NEW"},
                {"base_amount", base},
                {"lines", Json::array({Json{{"label", "月卡"}, {"amount", "12.50"}},
                                       Json{{"label", "折扣"}, {"amount", "-2.500"}}})},
                {"balance_available", balance},
                {"expires_at", "2030-01-01T00:00:00Z"}};
}

// Number and status are set after parsing, so the rest of the object is the same in each case. The
// pay amount 10.0037 differs from the base amount 10, which lets a test tell which of the two was
// handed on.
Json order(const char* number, const char* status) {
    Json o = Json::parse(R"({"order_type":"PLAN","status_hint":null,"pay_method":"BALANCE","plan_name":"月卡",
        "base_amount":"10","pay_amount":"10.0037","network":"TRC20","receive_address":null,"address_proof":null,
        "chain":null,"fulfillment_result":null,"expires_at":"2030-01-01T00:15:00Z","completed_at":null,
        "created_at":"2030-01-01T00:00:00Z","server_time":"2030-01-01T00:00:00Z"})");
    o["order_no"] = number;
    o["status"] = status;
    return o;
}

// The provider override captures this scene by address, so a scene must stay where it was built.
// Members are destroyed in reverse order: the watch goes before the harness, and the harness
// before the counter and the API that its overrides use.
struct ConfirmScene {
    explicit ConfirmScene(const Json& first) {
        // Queued before the model exists, because creating the model already sends the quote
        // request.
        api.answer(first);
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{
                plans::plansApiProvider.overrideWithValue(std::make_shared<plans::PlansApi>(api.source())),
                meProvider.overrideWith([this](Ref&) -> Task<Json> {
                    // Counts runs of the provider, so a rise means that the summary was read
                    // again.
                    ++summaries;
                    co_return Json::object();
                }),
            },
            QSize(440, 1200));
        me = harness->container().watch(meProvider);
        model = new OrderConfirmModel(harness->scope(), QStringLiteral("month"));
        page = harness->showPage(kConfirmPage, model);
    }

    test::QmlScene& scene() { return harness->scene(); }
    bool shows(const char* text) { return scene().showsText(QString::fromUtf8(text)); }

    test::FakeApi api;
    int summaries = 0;
    std::unique_ptr<test::PageHarness> harness;
    Watch<AsyncValue<Json>> me;
    OrderConfirmModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(OrderConfirmPage, ShowsTheQuoteAndTheBalanceRule) {
    // 9.99 is below the base amount of 10, so the balance may not be chosen.
    ConfirmScene s(quote("9.99"));
    ASSERT_TRUE(s.page);
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("10 USDT"); }));
    EXPECT_EQ(s.api.requests.front().path, QStringLiteral("/v1/plans/quote"));
    // The quote's change type is one the app does not know; it gets the text of a new plan instead
    // of an empty line.
    for (const char* text :
         {"确认订单", "月卡", "新购套餐，从开通时刻起算", "可用余额 9.99 USDT（不足）", "生成付款信息"})
        EXPECT_TRUE(s.shows(text)) << text;
    EXPECT_FALSE(s.shows("新的到期时间：")); // no new expiry in this quote
    EXPECT_FALSE(s.scene().find(QStringLiteral("payBalance"))->isEnabled());
    // A click on the disabled choice must leave the payment method as it was.
    s.scene().click(QStringLiteral("payBalance"));
    EXPECT_EQ(s.model->payMethod(), QStringLiteral("USDT_TRC20"));

    // The quote's lines stay folded away until the amount row is clicked; then "-2.500" reads
    // "-2.5" and "12.50" reads "12.5".
    EXPECT_FALSE(s.shows("-2.5"));
    s.scene().click(QStringLiteral("amountRow"));
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("-2.5"); }));
    EXPECT_TRUE(s.shows("12.5"));
    EXPECT_TRUE(s.scene().richTextItems().isEmpty());

    // An exactly sufficient balance counts as enough, although "10.00" and "10.000000" differ as
    // texts.
    ConfirmScene equal(quote("10.00"));
    ASSERT_TRUE(equal.scene().waitFor([&] { return equal.shows("可用余额 10 USDT"); }));
    EXPECT_TRUE(equal.scene().find(QStringLiteral("payBalance"))->isEnabled());
    equal.scene().click(QStringLiteral("payBalance"));
    EXPECT_TRUE(equal.scene().waitFor([&] { return equal.shows("用余额支付并开通"); }));

    // Texts that are not decimals never allow the balance.
    ConfirmScene odd(quote("lots", "10"));
    ASSERT_TRUE(odd.scene().waitFor([&] { return odd.shows("可用余额 lots USDT（不足）"); }));
}

// A quote line's long label is cut short before its amount.
TEST(OrderConfirmPage, ALongQuoteLineLabelEndsBeforeItsAmount) {
    Json q = quote("9.99");
    q["lines"] = Json::array(
        {Json{{"label", "年度会员套餐首年特别优惠减免加上老用户回馈再减一部分金额"}, {"amount", "-12.500"}}});
    ConfirmScene s(q);
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("10 USDT"); }));
    s.scene().click(QStringLiteral("amountRow"));
    ASSERT_TRUE(
        s.scene().waitFor([&] { return s.scene().find(QStringLiteral("quoteLineLabel0")) != nullptr; }));
    QQuickItem* label = s.scene().find(QStringLiteral("quoteLineLabel0"));
    EXPECT_TRUE(label->property("truncated").toBool());
    // Takes the label's first sibling as the amount, so another item placed before the amount in
    // that row would be measured instead. Without a sibling the rectangle is empty with its left
    // edge at 0, and the comparison below fails for a label that ends right of 0.
    const QRectF amount = [&] {
        for (QQuickItem* sibling : label->parentItem()->childItems())
            if (sibling != label)
                return test::sceneRect(*sibling);
        return QRectF();
    }();
    EXPECT_LE(test::sceneRect(*label).right(), amount.left());
}

// Runs the model's submit once per case in a fresh scene. A case with a location expects exactly
// one navigation step and no error text; a case without one expects no step, its error text and a
// model that is no longer busy.
TEST(OrderConfirmModel, SubmitOutcomes) {
    struct Case {
        const char* name;
        // Scripts what follows the first quote: the reply to the order request and, where the
        // quote is reloaded, the new quote as well.
        std::function<void(test::FakeApi&)> answer;
        const char* location; // nullptr: stays on the screen
        const char* error;
        bool extraIsView = false;
        bool extraIsMap = false;
        bool quoteReloaded = false;
    };
    const Case cases[] = {
        {"pending", [](auto& api) { api.answer(order("ZM/1", "PENDING")); }, "/orders/ZM%2F1/pay", "", false,
         true},
        {"completed", [](auto& api) { api.answer(order("ZM1", "COMPLETED")); }, "/orders/ZM1/result", "",
         true},
        // The order exists although its object does not read: the payment
        // screen loads it; without a number the orders list shows it.
        {"unreadable",
         [](auto& api) {
             // The status is a number where a text belongs, so the order cannot be read as a
             // whole, but its number can.
             api.answer(Json{{"order_no", "ZM2"}, {"status", 5}});
         },
         "/orders/ZM2/pay", ""},
        {"no number",
         [](auto& api) {
             api.answer(Json{{"status", "PENDING"}});
         },
         "/orders", ""},
        {"empty number", [](auto& api) { api.answer(order("", "COMPLETED")); }, "/orders", ""},
        {"40201", [](auto& api) { api.raise(ApiException(40201, QStringLiteral("x"))); }, nullptr,
         "余额不足，请改用 USDT 支付或先充值"},
        {"40906", [](auto& api) { api.raise(ApiException(40906, QStringLiteral("x"))); }, nullptr,
         "待支付订单过多，请先在订单记录中完成或取消"},
        {"41001",
         [](auto& api) {
             // Two answers are needed: the refusal goes to the order request, the fresh quote to
             // the reload that it sets off.
             api.raise(ApiException(41001, QStringLiteral("x")));
             api.answer(quote("20"));
         },
         nullptr, "报价已更新，请确认后再提交", false, false, true},
        {"42202",
         [](auto& api) {
             api.raise(ApiException(42202, QStringLiteral("x")));
             api.answer(quote("20"));
         },
         nullptr, "报价已更新，请确认后再提交", false, false, true},
        {"other code", [](auto& api) { api.raise(ApiException(50001, QStringLiteral("服务繁忙"))); }, nullptr,
         "服务繁忙"},
        {"transport", [](auto& api) { api.failWith(1); }, nullptr, "网络不可用，请稍后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmScene s(quote("50"));
        // 50 covers the price of 10, so the balance is a permitted choice here.
        s.model->selectMethod(QStringLiteral("BALANCE"));
        c.answer(s.api);
        const int before = s.summaries;
        test::await(s.model->runSubmit());
        const auto& steps = s.harness->navigator().steps;
        if (c.location) {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].kind, QStringLiteral("go"));
            // A slash within the order number has to be encoded, or it would split the route:
            // "ZM/1" becomes "ZM%2F1".
            EXPECT_EQ(steps[0].location, QString::fromUtf8(c.location));
            // Both kinds of extra are checked in each successful case, so a case with neither flag
            // also proves that neither was passed along.
            EXPECT_EQ(steps[0].extra.canConvert<OrderView>(), c.extraIsView);
            EXPECT_EQ(steps[0].extra.typeId() == QMetaType::QVariantMap, c.extraIsMap);
            if (c.extraIsMap) {
                EXPECT_EQ(steps[0].extra.toMap().value(QStringLiteral("pay_amount")).toString(), "10.0037");
            }
            EXPECT_EQ(s.api.last().path, QStringLiteral("/v1/orders"));
            // The summary is read again asynchronously, possibly after the submit has finished,
            // hence the wait.
            EXPECT_TRUE(s.scene().waitFor([&] { return s.summaries > before; }));
            EXPECT_TRUE(s.model->errorText().isEmpty());
        } else {
            EXPECT_TRUE(steps.empty());
            EXPECT_EQ(s.model->errorText(), QString::fromUtf8(c.error));
            EXPECT_FALSE(s.model->busy());
            // One quote and one order request make 2; a reloaded quote makes 3.
            EXPECT_EQ(s.api.requests.size(), c.quoteReloaded ? 3u : 2u);
        }
    }
}

TEST(OrderConfirmModel, ABalanceRefusalSwitchesBackToUsdt) {
    ConfirmScene s(quote("50"));
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("10 USDT"); }));
    s.scene().click(QStringLiteral("payBalance"));
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("用余额支付并开通"); }));
    s.api.raise(ApiException(40201, QStringLiteral("x")));
    s.scene().click(QStringLiteral("submitOrder"));
    ASSERT_TRUE(s.scene().waitFor([&] { return s.shows("余额不足，请改用 USDT 支付或先充值"); }));
    // The button's text follows the payment method, so it has to change back together with it.
    EXPECT_TRUE(s.shows("生成付款信息"));
    EXPECT_EQ(s.model->payMethod(), QStringLiteral("USDT_TRC20"));
}

// The order exists once created: the summary is read again even when the
// screen closed while the order was being created.
TEST(OrderConfirmPage, AnOrderCreatedAfterThePageClosedStillRefreshesTheSummary) {
    // Holds each call open until the test sets its answer, which makes it possible to destroy the
    // model between request and reply.
    test::PendingApi api;
    int summaries = 0;
    test::PageHarness harness({
        plans::plansApiProvider.overrideWithValue(
            std::make_shared<plans::PlansApi>([&] { return api.shared(); })),
        meProvider.overrideWith([&](Ref&) -> Task<Json> {
            ++summaries;
            co_return Json::object();
        }),
    });
    const auto me = harness.container().watch(meProvider);
    // Owned by the test instead of a page, so that it can be destroyed at a chosen moment.
    auto model = std::make_unique<OrderConfirmModel>(harness.scope(), QStringLiteral("month"));
    harness.clock().settle();
    ASSERT_EQ(api.calls.size(), 1u);
    api.calls[0].answer.setValue(quote("0"));
    harness.clock().settle();
    model->submit();
    harness.clock().settle();
    ASSERT_EQ(api.calls.size(), 2u);
    const int before = summaries;
    // The order request is still unanswered here; its reply arrives with no model left.
    model.reset();
    api.calls[1].answer.setValue(order("ZM1", "PENDING"));
    harness.clock().settle();
    // Exactly one more read. The closed screen must not navigate either, as the user has already
    // gone elsewhere.
    EXPECT_EQ(summaries, before + 1);
    EXPECT_TRUE(harness.navigator().steps.empty());
}

} // namespace
} // namespace zm::orders
