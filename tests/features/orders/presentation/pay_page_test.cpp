/*
 * Runs the payment page and its model with a fake service, clock, clipboard and navigator. The
 * model asks for the order when it is created and again every three seconds, sending back the last
 * tag it got, until a final status moves the app on. The tests queue an answer, advance the clock
 * to the next request and then look at the page. Beside the polling they check the countdown, the
 * QR code down to its modules, copying, the refusal of an address whose proof fails, and the
 * cancel dialog. Time moves only when a test advances it, so a queued answer waits for its poll.
 */
#include "core/ui/ui_providers.h"
#include "core/views/palette.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_extra.h"
#include "features/orders/presentation/pay_model.h"
#include "features/orders/presentation/qr_code_item.h"
#include "features/session/state/session_controller.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"
#include "tests/support/fake_ui.h"
#include "tests/support/page_scene.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::orders {
namespace {

using json::Json;
using namespace std::chrono_literals;

const QUrl kPayPage(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayPage.qml"));
const char* kAddress = "TQ4vB3Wk2xq1bD9h7cJrGZ5mYfXnP8aE6s";

// An order whose service time is `server` and which expires 61:05 later.
Json order(const char* status, const QDateTime& server) {
    Json o =
        Json::parse(R"({"order_no":"ZM/1","order_type":"PLAN","status_hint":null,"pay_method":"USDT_TRC20",
        "plan_name":"月卡","base_amount":"10","pay_amount":"10.0037","network":"TRC20","address_proof":null,
        "chain":null,"fulfillment_result":null,"completed_at":null})");
    o["status"] = status;
    o["receive_address"] = kAddress;
    o["server_time"] = server.toString(Qt::ISODate).toStdString();
    // Created and answered at the same moment, so the full time to pay is still left.
    o["created_at"] = o["server_time"];
    // 61 * 60 + 5 = 3665 seconds, which the countdown shows as 61:05; more than an hour, to prove
    // that minutes run past 59.
    o["expires_at"] = server.addSecs(61 * 60 + 5).toString(Qt::ISODate).toStdString();
    return o;
}

// The order of construction matters: the service time is set first because scripts build orders
// from it, and the script runs before the model is created because the model sends its first
// request at once. Without an initial order the model gets an empty QVariant and starts in its
// loading state.
struct PayScene {
    explicit PayScene(const std::function<void(PayScene&)>& script, bool withInitial = true) {
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{
                ordersApiProvider.overrideWithValue(std::make_shared<OrdersApi>(api.source())),
                ui::clipboardProvider.overrideWithValue(clipboard),
                meProvider.overrideWith([this](Ref&) -> Task<Json> {
                    ++summaries;
                    co_return Json::object();
                }),
            },
            QSize(440, 1400));
        me = harness->container().watch(meProvider);
        // The service's clock runs 10 minutes ahead of the device's.
        server = harness->clock().utcNow().addSecs(600);
        script(*this);
        // The slash in the number shows whether request paths and routes encode it.
        model = new PayModel(harness->scope(), QStringLiteral("ZM/1"),
                             withInitial ? orderExtra(order("PENDING", server)) : QVariant());
        page = harness->showPage(kPayPage, model);
    }

    test::QmlScene& scene() { return harness->scene(); }
    bool shows(const char* text) { return scene().showsText(QString::fromUtf8(text)); }
    // Moves the fake clock, which fires the timers that fall due, and then lets Qt deliver the
    // events they queued. Answers have to be scripted before this call.
    void advance(std::chrono::milliseconds by) {
        harness->clock().advance(by);
        QCoreApplication::processEvents();
    }

    test::FakeApi api;
    // Shared with the provider, so that a test can read what was copied and make later copies
    // fail.
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    int summaries = 0;
    QDateTime server;
    std::unique_ptr<test::PageHarness> harness;
    Watch<AsyncValue<Json>> me;
    PayModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(PayPage, PollsByTagUntilCompletedAndForwardsOnce) {
    // An answer without an order but with a tag: nothing has changed, so the initial order stays
    // on the page, and the tag is kept for the next request.
    PayScene s([](PayScene& p) { p.api.answerConditional(std::nullopt, QStringLiteral("t1")); });
    ASSERT_TRUE(s.page);
    // The initial order is shown at once, its countdown on the service's clock.
    EXPECT_TRUE(s.shows("等待付款 · 剩余 61:05"));
    EXPECT_EQ(s.model->amountHead() + "|" + s.model->amountTail(), "10|.0037");
    ASSERT_EQ(s.api.requests.size(), 1u);
    EXPECT_EQ(s.api.last().path, QStringLiteral("/v1/orders/ZM%2F1"));
    // There is no tag to send before the first answer.
    EXPECT_FALSE(s.api.last().etag);

    s.advance(1s);
    EXPECT_TRUE(s.scene().waitFor([&] { return s.shows("等待付款 · 剩余 61:04"); }));

    s.api.answerConditional(order("CONFIRMING", s.server), QStringLiteral("t2"));
    // With the second advanced above this makes three, when the next poll is due.
    s.advance(2s);
    ASSERT_EQ(s.api.requests.size(), 2u);
    EXPECT_EQ(s.api.last().etag, QStringLiteral("t1"));
    EXPECT_TRUE(s.scene().waitFor([&] { return s.shows("已检测到转账，等待区块确认…"); }));
    // Once a transfer has been seen the order can no longer be cancelled, so the button is gone.
    EXPECT_FALSE(s.scene().find(QStringLiteral("cancelOrder")));

    const int before = s.summaries;
    s.api.answerConditional(order("COMPLETED", s.server), QStringLiteral("t3"));
    s.advance(3s);
    ASSERT_EQ(s.api.requests.size(), 3u);
    EXPECT_EQ(s.api.last().etag, QStringLiteral("t2"));
    // A reference, so the check at the end also sees steps added later and would notice a second
    // forward.
    const auto& steps = s.harness->navigator().steps;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, QStringLiteral("go"));
    EXPECT_EQ(steps[0].location, QStringLiteral("/orders/ZM%2F1/result"));
    EXPECT_TRUE(steps[0].extra.canConvert<OrderView>());
    EXPECT_TRUE(s.scene().waitFor([&] { return s.summaries > before; }));

    // A final status ends the polling.
    s.advance(9s);
    EXPECT_EQ(s.api.requests.size(), 3u);
    EXPECT_EQ(steps.size(), 1u);
}

TEST(PayPage, PollsNeverOverlapAndErrorsAreSilent) {
    // The first poll fails, and with no initial order there is nothing to show but the loading
    // state.
    PayScene s([](PayScene& p) { p.api.failWith(1); }, false);
    EXPECT_TRUE(s.scene().find(QStringLiteral("payLoading")));
    test::await(s.model->refresh()); // answered by the empty script: an invalid order, ignored
    EXPECT_FALSE(s.model->ready());
    s.api.answerConditional(order("PENDING", s.server), QStringLiteral("t1"));
    // Neither the failed poll nor the invalid order has ended the polling: the next regular one
    // brings a good order, and the page appears.
    s.advance(3s);
    EXPECT_TRUE(s.scene().waitFor([&] { return s.model->ready(); }));
    EXPECT_TRUE(s.shows("USDT 付款"));
}

TEST(PayPage, AnUnsignedAddressIsShownAsItsQrCode) {
    PayScene s([](PayScene& p) { p.api.answerConditional(std::nullopt, QStringLiteral("t1")); });
    EXPECT_TRUE(s.shows("收款地址 · TRON（TRC20）"));
    EXPECT_TRUE(s.shows(kAddress));
    // An address without a proof draws a warning only if this build has keys to check proofs with.
    // Comparing the two keeps the test valid for builds with and without keys.
    EXPECT_EQ(s.model->unsignedWarning(), anyAddressProofKeyConfigured());
    auto* qr = s.scene().find(QStringLiteral("addressQr"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width(), 180);

    // Paint the item's code and read it back module by module.
    const QrMatrix matrix = encodeQr(QString::fromLatin1(kAddress));
    // The smallest QR code has 21 modules a side, so this rules out an empty matrix, for which the
    // loops below would check nothing.
    ASSERT_GT(matrix.size, 20);
    QImage image(180, 180, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        paintQrCode(painter, QRectF(0, 0, 180, 180), matrix, 10);
    }
    // A margin of 10 on both sides leaves 160 of the 180 pixels for the modules. A matrix of 25,
    // for example, would have modules 6.4 pixels wide, the first one centred at 13.2.
    const double module = 160.0 / matrix.size;
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x) {
            // Samples the middle of a module, where a fractional width cannot blend in the colour
            // of its neighbour.
            const QColor centre =
                image.pixelColor(int(10 + (x + 0.5) * module), int(10 + (y + 0.5) * module));
            ASSERT_EQ(centre == Qt::black, matrix.at(x, y)) << x << "," << y;
        }
    for (int edge = 0; edge < 180; ++edge)
        ASSERT_EQ(image.pixelColor(edge, 4), Qt::white) << edge; // the quiet zone
    // The item on screen shows the same modules.
    ASSERT_TRUE(s.scene().waitFor([&] { return qr->isVisible(); }));
    // Repeats the comparison on the real window, which also covers the item's position and the
    // size it paints at.
    const QImage window = s.scene().grab();
    const QPointF origin = qr->mapToScene({0, 0});
    // The grab is in device pixels while positions count in the scene's 440 units; on a display
    // with scale 2 the image is 880 wide and the ratio is 2.
    const double ratio = window.width() / 440.0;
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x) {
            const QPointF at = origin + QPointF(10 + (x + 0.5) * module, 10 + (y + 0.5) * module);
            const QColor shown = window.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
            // Only dark against light, not exact black as above, because scaling on screen may
            // soften the colours.
            ASSERT_EQ(shown.lightness() < 128, matrix.at(x, y)) << x << "," << y;
        }

    // The copied text must hold all the decimals. The odd tail of 10.0037 is part of the amount to
    // transfer, and a rounded amount would no longer match the order.
    s.scene().click(QStringLiteral("copyAmount"));
    EXPECT_EQ(s.clipboard->last(), "10.0037");
    EXPECT_EQ(s.harness->overlays().snackText(), "已复制金额");
    s.advance(5s); // one snack message at a time
    s.scene().click(QStringLiteral("copyAddress"));
    EXPECT_EQ(s.clipboard->last(), QString::fromLatin1(kAddress));
    EXPECT_EQ(s.harness->overlays().snackText(), "已复制地址");
    s.advance(5s);

    // A refused copy says so: the clipboard still holds whatever it held.
    s.clipboard->refuse = true;
    const std::pair<const char*, const char*> refusals[] = {{"copyAmount", "复制失败，请手动输入金额"},
                                                            {"copyAddress", "复制失败，请手动选择复制"}};
    for (const auto& [button, refusal] : refusals) {
        s.scene().click(QString::fromLatin1(button));
        EXPECT_EQ(s.harness->overlays().snackText(), QString::fromUtf8(refusal)) << button;
        s.advance(5s);
    }
    // The two copies from before the refusals; the refused ones added nothing.
    EXPECT_EQ(s.clipboard->copied.size(), 2);
}

// The code's white box keeps its rounded corners and its hairline: the
// painted code covers neither.
TEST(PayPage, TheQrCodesBoxShowsItsRoundedCornersAndHairline) {
    PayScene s([](PayScene& p) { p.api.answerConditional(std::nullopt, QStringLiteral("t1")); });
    ASSERT_TRUE(s.shows(kAddress));
    auto* box = s.scene().find(QStringLiteral("addressQrBox"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(s.scene().waitFor([&] { return box->isVisible(); }));
    // The corner sample below lies 1.5 in from both sides. From the centre of the corner's curve
    // at (14, 14) that is 12.5 * 1.414 = 17.7 away, more than the radius of 14 and so outside the
    // curve.
    const QRectF rect = s.scene().restingRect(*box);
    const QImage window = s.scene().grab();
    // Outside the radius-14 corner: the card's paper, not the box's white.
    EXPECT_NE(window.pixel(QPointF(rect.left() + 1.5, rect.top() + 1.5).toPoint()), qRgb(255, 255, 255));
    // The hairline: darker than white on the left edge, midway down.
    EXPECT_LT(window.pixelColor(int(rect.left()), int(rect.center().y())).lightness(), 250);
}

TEST(PayPage, AFailedProofRefusesTheAddress) {
    // Starts without an initial order, so the first address the page could show is the one with
    // the bad proof.
    PayScene s([](PayScene& p) { p.api.answerConditional(std::nullopt, QStringLiteral("t1")); }, false);
    Json tampered = order("PENDING", s.server);
    // A proof that is present but fails is worse than none: an unsigned address is still shown,
    // this one must not appear as text, as a code or through a copy button.
    tampered["address_proof"] =
        Json{{"key_id", "fund-prod-1"}, {"valid_until", 4102444800LL}, {"signature", "c2ln"}};
    s.api.answerConditional(tampered, QStringLiteral("t2"));
    s.advance(3s);
    ASSERT_TRUE(s.scene().waitFor([&] { return s.model->ready(); }));
    EXPECT_TRUE(
        s.shows("收款地址签名校验失败，为安全起见不展示地址。请不要向任何地址转账，更新 App 或联系客服。"));
    EXPECT_FALSE(s.shows(kAddress));
    EXPECT_FALSE(s.scene().find(QStringLiteral("addressQr")));
    EXPECT_FALSE(s.scene().find(QStringLiteral("copyAddress")));
}

TEST(PayPage, CancelAsksOnceAndStopsAtCancelled) {
    PayScene s([](PayScene& p) { p.api.answerConditional(std::nullopt, QStringLiteral("t1")); });
    s.scene().click(QStringLiteral("cancelOrder"));
    // Called directly because the open dialog covers the button; a second cancel during the
    // question must not open a second dialog.
    s.model->cancel();
    ASSERT_EQ(s.harness->overlays().entries().size(), 1);
    // The confirmation reads in signal red, the way back does not.
    ASSERT_TRUE(s.scene().waitFor([&] {
        // The dialog fades in. Pixels are counted only at full opacity, as a half-transparent red
        // would not match the palette colour.
        const auto* frame = s.scene().find(QStringLiteral("dialogFrame"));
        return frame && frame->opacity() == 1;
    }));
    const QImage dialog = s.scene().grab();
    ASSERT_TRUE(s.scene().find(QStringLiteral("cancelOrderConfirm")));
    EXPECT_GT(
        test::pixelsOf(dialog, *s.scene().find(QStringLiteral("cancelOrderConfirm")), palette::kSignalRed),
        0);
    EXPECT_EQ(test::pixelsOf(dialog, *s.scene().find(QStringLiteral("cancelOrderBack")), palette::kSignalRed),
              0);
    s.harness->overlays().top()->close(false);
    ASSERT_TRUE(s.scene().waitFor([&] { return !s.model->cancelling(); }));
    EXPECT_TRUE(s.harness->navigator().steps.empty());
    // The one request is the first poll, so declining sent nothing to the service. The clock
    // stands still here, and no further poll can blur the count.
    EXPECT_EQ(s.api.requests.size(), 1u);

    // Answers the cancel request itself; the cancelled order in that reply is enough to leave the
    // page without another poll.
    s.api.answer(order("CANCELLED", s.server));
    s.scene().click(QStringLiteral("cancelOrder"));
    ASSERT_EQ(s.harness->overlays().entries().size(), 1);
    s.harness->overlays().top()->close(true);
    ASSERT_TRUE(s.scene().waitFor([&] { return !s.harness->navigator().steps.empty(); }));
    // A cancelled order goes back with a pop, whereas a completed one goes on to its result.
    EXPECT_EQ(s.harness->navigator().steps.back().kind, QStringLiteral("pop"));
    EXPECT_EQ(s.api.last().method, QStringLiteral("POST"));
}

} // namespace
} // namespace zm::orders
