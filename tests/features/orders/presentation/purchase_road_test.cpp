#include "features/orders/data/order_view.h"
#include "features/orders/presentation/order_confirm_model.h"
#include "features/orders/presentation/pay_model.h"
#include "features/orders/presentation/result_models.h"
#include "features/plans/presentation/plans_model.h"
#include "features/session/data/account_summary.h"
#include "features/session/labels/account_summary.h"
#include "features/session/state/session_controller.h"
#include "tests/features/support/standin_pages.h"
#include "tests/support/scene_checks.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

namespace zm::orders {
namespace {

using namespace std::chrono_literals;

// A signer that claims the stand-in's key id with a key of its own, as a
// forged answer would.
standin::AddressSigner forgedSigner(const QTemporaryDir& dir) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    const QString file = dir.filePath(QStringLiteral("forged.pem"));
    std::FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    EVP_PKEY_free(key);
    return standin::AddressSigner::fromPemFile(file.toStdString(), "standin-dev-1");
}

const QString kRefusal =
    QStringLiteral("收款地址签名校验失败，为安全起见不展示地址。请不要向任何地址转账，更新 App 或联系客服。");

// Plans, the quote and the payment screen against the stand-in, the pages
// chained the way the app's navigator would.
struct PurchaseRoad : test::StandinPages {
    const test::FakeNavigator::Step& nextStep(std::size_t count) {
        const auto& steps = harness->navigator().steps;
        EXPECT_TRUE(scene().waitFor([&] { return steps.size() >= count; }))
            << scene().visibleTexts().join('|').toStdString();
        return steps.at(count - 1);
    }

    // Picks the monthly plan and submits its quote for a USDT payment; the
    // payment screen is shown and the order number returned.
    QString reachPayment() {
        harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Plans/PlansPage.qml")),
                          new plans::PlansModel(harness->scope()));
        EXPECT_TRUE(scene().waitFor([&] { return scene().find(QStringLiteral("planCard_month")); }));
        scene().settle();
        scene().click(QStringLiteral("planCard_month"));
        const auto confirm = nextStep(1);
        EXPECT_EQ(confirm.location, QStringLiteral("/plans/confirm"));

        harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrderConfirmPage.qml")),
                          new OrderConfirmModel(harness->scope(), confirm.extra));
        EXPECT_TRUE(scene().waitFor([&] { return scene().showsText(QStringLiteral("生成付款信息")); }));
        scene().click(QStringLiteral("submitOrder"));
        const auto pay = nextStep(2);
        EXPECT_EQ(pay.kind, QStringLiteral("go"));
        const QStringList parts = pay.location.split(QLatin1Char('/'));
        EXPECT_EQ(parts.size(), 4);
        EXPECT_EQ(parts.value(3), QStringLiteral("pay"));
        const QString number = QUrl::fromPercentEncoding(parts.value(2).toUtf8());
        address = pay.extra.toMap().value(QStringLiteral("receive_address")).toString();
        EXPECT_EQ(address.size(), 34);

        harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayPage.qml")),
                          new PayModel(harness->scope(), number, pay.extra));
        return number;
    }

    QString address; // as the order was created

    // Lets the payment screen's 3 s poll run until `done` (a tick is skipped
    // while the previous read is still out).
    // The bound is in real time: on a loaded machine one read can outlast
    // several ticks.
    bool pollUntil(const std::function<bool()>& done) {
        QElapsedTimer real;
        real.start();
        while (real.elapsed() < 60'000) {
            harness->clock().advance(3s);
            if (scene().waitFor(done, 1500))
                return true;
        }
        return false;
    }
};

TEST_F(PurchaseRoad, PayThenTheReceivedPaymentActivatesThePlan) {
    const QString number = reachPayment();
    ASSERT_FALSE(number.isEmpty());
    // The signed address is shown with its code, without the warning.
    ASSERT_TRUE(
        scene().waitFor([&] { return scene().showsText(QStringLiteral("收款地址 · TRON（TRC20）")); }));
    EXPECT_TRUE(scene().showsText(address));
    EXPECT_FALSE(scene().showsText(kRefusal));
    EXPECT_NE(scene().find(QStringLiteral("addressQr")), nullptr);
    EXPECT_NE(scene().find(QStringLiteral("copyAddress")), nullptr);
    shot(QStringLiteral("purchase_pay"));

    ASSERT_TRUE(standin.withState([&](standin::State&) { return book->markReceived(number.toStdString()); }));
    EXPECT_TRUE(pollUntil([&] { return scene().showsText(QStringLiteral("已检测到转账，等待区块确认…")); }));
    ASSERT_TRUE(pollUntil([&] { return harness->navigator().steps.size() >= 3; }));
    const auto result = nextStep(3);
    EXPECT_EQ(result.kind, QStringLiteral("go"));
    ASSERT_TRUE(result.extra.canConvert<OrderView>());
    EXPECT_EQ(result.extra.value<OrderView>().status, QStringLiteral("COMPLETED"));

    harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayResultPage.qml")),
                      new PayResultModel(harness->scope(), number, result.extra.value<OrderView>()));
    // The refreshed account summary, which the home screen's plan pill
    // reads, holds the plan for 30 days from the purchase.
    const auto me = test::await(harness->container().future(meProvider));
    ASSERT_TRUE(me.contains("entitlement"));
    const auto& entitlement = me.at("entitlement");
    EXPECT_FALSE(entitlement.contains("blocked_reason"));
    EXPECT_EQ(session::planLabel(session::AccountSummary::fromJson(me).entitlement),
              QStringLiteral("L1 套餐"));
    const QString expiry = QString::fromStdString(entitlement.value("expire_at", std::string()));
    EXPECT_EQ(QDateTime::fromString(expiry, Qt::ISODate).toSecsSinceEpoch(), harnessStart() + 30 * 86400);
    const QString line = QStringLiteral("L1 套餐 · 到期 ") + session::formatExpiryLocal(expiry);
    EXPECT_TRUE(scene().waitFor([&] { return scene().showsText(line); }))
        << scene().visibleTexts().join('|').toStdString();
    EXPECT_TRUE(scene().showsText(QStringLiteral("ACTIVATED · 开通成功")));
    shot(QStringLiteral("purchase_result"));
}

// On the way to a payment, Tab reaches each control a mouse presses, its
// focus ring shows, and Enter and Space do what a click does: a plan card
// opens its quote, the amount row folds the quote's lines out and in, a pay
// option chooses its method.
TEST_F(PurchaseRoad, TheKeyboardPressesWhatAClickPresses) {
    standin.withState([&](standin::State&) { book->setBalance(kAccount.toStdString(), "1000"); });
    struct Case {
        const char* control;
        Qt::Key key;
        std::function<bool()> done;
    };
    const auto press = [&](const Case& c) {
        SCOPED_TRACE(std::string(c.control) + (c.key == Qt::Key_Space ? " Space" : " Enter"));
        ASSERT_TRUE(test::tabTo(scene(), QString::fromLatin1(c.control)));
        scene().settle();
        EXPECT_TRUE(test::focusRing(scene()));
        shot(QStringLiteral("keyboard_") + QLatin1String(c.control));
        scene().pressKey(c.key);
        EXPECT_TRUE(scene().waitFor(c.done));
    };

    harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Plans/PlansPage.qml")),
                      new plans::PlansModel(harness->scope()));
    ASSERT_TRUE(scene().waitFor([&] { return scene().find(QStringLiteral("planCard_month")); }));
    const auto& steps = harness->navigator().steps;
    const auto opened = [&](std::size_t count) {
        return [&steps, count] {
            return steps.size() == count && steps.back().location == QStringLiteral("/plans/confirm") &&
                   steps.back().extra.toString() == QStringLiteral("month");
        };
    };
    for (const Case& c : {Case{"planCard_month", Qt::Key_Return, opened(1)},
                          Case{"planCard_month", Qt::Key_Space, opened(2)}})
        press(c);

    auto* confirm = new OrderConfirmModel(harness->scope(), QStringLiteral("month"));
    harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrderConfirmPage.qml")), confirm);
    ASSERT_TRUE(scene().waitFor([&] { return scene().find(QStringLiteral("payBalance")); }));
    ASSERT_TRUE(scene().waitFor([&] { return scene().find(QStringLiteral("payBalance"))->isEnabled(); }));
    const auto method = [&](const char* wanted) {
        return [confirm, wanted] { return confirm->payMethod() == QLatin1String(wanted); };
    };
    const auto lines = [&](bool shown) {
        return
            [this, shown] { return (scene().find(QStringLiteral("quoteLineLabel0")) != nullptr) == shown; };
    };
    for (const Case& c :
         {Case{"amountRow", Qt::Key_Return, lines(true)}, Case{"amountRow", Qt::Key_Space, lines(false)},
          Case{"payBalance", Qt::Key_Return, method("BALANCE")},
          Case{"payUsdt", Qt::Key_Space, method("USDT_TRC20")},
          Case{"payBalance", Qt::Key_Space, method("BALANCE")}})
        press(c);
}

struct ForgedProofRoad : PurchaseRoad {
    ForgedProofRoad() { book = std::make_shared<standin::CommerceBook>(harnessStart, forgedSigner(dir)); }
    QTemporaryDir dir;
};

TEST_F(ForgedProofRoad, TheAddressIsRefused) {
    const QString number = reachPayment();
    ASSERT_FALSE(number.isEmpty());
    ASSERT_TRUE(scene().waitFor([&] { return scene().showsText(kRefusal); }))
        << scene().visibleTexts().join('|').toStdString();
    EXPECT_EQ(scene().find(QStringLiteral("addressQr")), nullptr);
    EXPECT_EQ(scene().find(QStringLiteral("copyAddress")), nullptr);
    EXPECT_FALSE(scene().showsText(address));
    for (const QString& text : scene().visibleTexts())
        EXPECT_FALSE(text.contains(address)) << text.toStdString();
}

} // namespace
} // namespace zm::orders
