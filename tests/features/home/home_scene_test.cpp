#include "core/providers/core_providers.h"
#include "core/state/provider_container.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/home/presentation/home_model.h"
#include "features/session/presentation/session_controller.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::home {
namespace {

using vpn::VpnStatus;

const StateProvider<VpnStatus> fakeStatusProvider{[](Ref&) { return VpnStatus::disconnected; }};

// Stands in for the connection controller: a tap flips the status the
// screen watches, the release disconnects.
class FakeConnection final : public HomeConnection {
public:
    ProviderContainer* container = nullptr;
    int toggles = 0;
    int disconnects = 0;

    Task<void> toggle() override {
        ++toggles;
        const VpnStatus now = container->read(fakeStatusProvider);
        const bool live =
            now == VpnStatus::connected || now == VpnStatus::connecting || now == VpnStatus::reconnecting;
        container->set(fakeStatusProvider, live ? VpnStatus::disconnected : VpnStatus::connected);
        co_return;
    }
    Task<void> disconnect() override {
        ++disconnects;
        container->set(fakeStatusProvider, VpnStatus::disconnected);
        container->set(connection::trafficHeldProvider, false);
        co_return;
    }
};

const QUrl kHome(QStringLiteral("qrc:/qt/qml/Zomel/Home/HomePage.qml"));

json::Json summary(json::Json entitlement) {
    return json::Json{{"account_no", "A1000001"}, {"entitlement", std::move(entitlement)}};
}

struct HomeScene {
    explicit HomeScene(json::Json me = summary({{"plan_name", "标准"}}), bool autoConnect = false)
        : connection(std::make_shared<FakeConnection>())
        , stats(vpn::Delivery::synchronous)
        , harness({homeConnectionProvider.overrideWithValue(connection),
                   homeStatusProvider.overrideWith([](Ref& ref) { return ref.watch(fakeStatusProvider); }),
                   meProvider.overrideWithValue(std::move(me)),
                   vpnStatsProvider.overrideWith([this](Ref&) { return stats.stream(); }),

                   secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        connection->container = &harness.container();
        if (autoConnect)
            zm::test::await(harness.container()
                                .notifier(connection::connectionPreferencesProvider)
                                ->setAutoConnect(true));
        model = new HomeModel(harness.scope());
        page = harness.showPage(kHome, model);
        harness.clock().settle();
    }
    QString text(const QString& name) { return harness.scene().find(name)->property("text").toString(); }
    bool shown(const QString& name) {
        QQuickItem* item = harness.scene().find(name);
        return item && item->isVisible();
    }
    VpnStatus status() { return harness.container().read(fakeStatusProvider); }

    std::shared_ptr<FakeConnection> connection;
    vpn::BroadcastStream<vpn::VpnStats> stats;
    test::PageHarness harness;
    HomeModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(HomeScene, RingTapConnectsAndDisconnects) {
    HomeScene scene;
    ASSERT_NE(scene.page, nullptr);
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("未连接"));

    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_EQ(scene.status(), VpnStatus::connected);
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("已连接"));
    EXPECT_FALSE(scene.shown("elapsed")); // no sample yet
    EXPECT_FALSE(scene.model->tickerRunning());

    const QDateTime now = scene.harness.clock().utcNow();
    scene.stats.add({.txBytes = 1024,
                     .rxBytes = 512,
                     .txRate = 980,
                     .rxRate = 1280,
                     .connectedAt = now.addSecs(-(27 * 3600 + 3 * 60 + 9))});
    scene.harness.clock().settle();
    EXPECT_EQ(scene.text("elapsed"), QStringLiteral("27:03:09"));
    EXPECT_EQ(scene.harness.scene().findAll("rateText").size(), 2);
    EXPECT_EQ(scene.harness.scene().findAll("rateText")[0]->property("text").toString(),
              QStringLiteral("1.3 KB/s"));
    EXPECT_EQ(scene.text("sessionTotal"), QStringLiteral("本次流量 1.5 KB"));
    scene.harness.clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(scene.text("elapsed"), QStringLiteral("27:03:11"));

    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 2);
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("未连接"));
    EXPECT_FALSE(scene.shown("elapsed"));
    EXPECT_FALSE(scene.model->tickerRunning());
    EXPECT_TRUE(scene.harness.scene().richTextItems().isEmpty());
}

TEST(HomeScene, ReleaseButtonOnlyWhileTrafficIsHeldAndNotDisconnected) {
    HomeScene scene;
    auto& c = scene.harness.container();
    c.set(connection::trafficHeldProvider, true);
    scene.harness.clock().settle();
    EXPECT_FALSE(scene.shown("releaseButton")); // disconnected: nothing to release

    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionNoticeProvider, QStringLiteral("本地网络已暂停"));
    scene.harness.clock().settle();
    EXPECT_TRUE(scene.shown("releaseButton"));
    EXPECT_TRUE(scene.shown("notice"));

    scene.harness.scene().click("releaseButton");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->disconnects, 1);
    EXPECT_FALSE(scene.shown("releaseButton"));
    EXPECT_FALSE(scene.shown("notice"));
}

TEST(HomeScene, ExpiredPlanOpensTheSheetInPlaceOfAConnectButNeverTrapsALiveTunnel) {
    HomeScene scene(summary({{"blocked_reason", "EXPIRED"}}));
    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 0);
    ASSERT_EQ(scene.harness.overlays().entries().size(), 1);
    EXPECT_EQ(scene.text("accessHeadline"), QStringLiteral("套餐已到期"));
    EXPECT_FALSE(scene.shown("accessTrial"));
    EXPECT_TRUE(scene.shown("accessRedeem"));

    scene.harness.scene().settle(400); // the sheet slides in
    scene.harness.scene().click("accessPlans");
    scene.harness.clock().settle();
    EXPECT_TRUE(scene.harness.overlays().entries().isEmpty());
    ASSERT_FALSE(scene.harness.navigator().steps.empty());
    EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/plans"));

    // The plan ran out under a running tunnel: the tap is the user's disconnect.
    scene.harness.container().set(fakeStatusProvider, VpnStatus::connected);
    scene.harness.clock().settle();
    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_EQ(scene.status(), VpnStatus::disconnected);
    EXPECT_TRUE(scene.harness.overlays().entries().isEmpty());
}

TEST(HomeScene, AccountCardLinksOnlyACanonicalOrderAndFallsBackForTheNumber) {
    {
        HomeScene scene(json::Json{{"account_no", 7},
                                   {"entitlement", {{"blocked_reason", "EXPIRED"}}},
                                   {"pending_order", {{"order_no", "ORD-42"}}}});
        EXPECT_TRUE(scene.shown("orderLink"));
        EXPECT_TRUE(scene.text("accountLine").startsWith(QStringLiteral("账户 — · ")));
        EXPECT_FALSE(scene.shown("planPill"));
        scene.model->open(QStringLiteral("order"));
        EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/orders/ORD-42/pay"));
    }
    {
        HomeScene scene(json::Json{{"account_no", "A1"},
                                   {"entitlement", json::Json::object()},
                                   {"pending_order", {{"order_no", "../settings"}}}});
        EXPECT_FALSE(scene.shown("orderLink"));
        scene.model->open(QStringLiteral("order"));
        EXPECT_TRUE(scene.harness.navigator().steps.empty());
    }
}

TEST(HomeScene, FailureCardShowsTheFailureUnlessItIsAnAccessBlock) {
    HomeScene scene;
    auto& c = scene.harness.container();
    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionFailureProvider,
          vpn::VpnFailure(QStringLiteral("TIMEOUT"), QStringLiteral("连接超时")));
    scene.harness.clock().settle();
    EXPECT_TRUE(scene.shown("failureCard"));
    EXPECT_EQ(scene.text("failureText"), QStringLiteral("连接超时"));
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("连接失败"));
    scene.harness.scene().click("failureChangeLine");
    EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/nodes"));
    scene.harness.scene().click("failureRetry");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);

    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionFailureProvider,
          vpn::VpnFailure(QStringLiteral("QUOTA_EXHAUSTED"), QStringLiteral("流量用完")));
    scene.harness.clock().settle();
    EXPECT_FALSE(scene.shown("failureCard"));
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("未连接"));
    EXPECT_EQ(scene.text("statusEyebrow"), QStringLiteral("STATUS · 连接状态"));
}

TEST(HomeScene, AutoConnectsOnceWhileThePageStays) {
    HomeScene scene(summary({{"plan_name", "标准"}}), true);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_EQ(scene.status(), VpnStatus::connected);

    // Back to disconnected with the page still there: no second attempt.
    scene.harness.container().set(fakeStatusProvider, VpnStatus::disconnected);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
}

TEST(HomeScene, AnyBlockedReasonGivesUpTheAutoConnectButAnUnknownOneStillConnectsByHand) {
    HomeScene scene(summary({{"blocked_reason", "SOMETHING_NEW"}}), true);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 0);
    EXPECT_FALSE(scene.shown("trialBanner"));

    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_TRUE(scene.harness.overlays().entries().isEmpty());
}

} // namespace
} // namespace zm::home
