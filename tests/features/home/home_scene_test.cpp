/*
 * Shows the real home page over a real model, with the connection, the status, the statistics, the
 * summary and the storage replaced by fakes. A test sets providers or clicks items by object name,
 * lets the harness clock settle, and then reads the page, the recorded navigation steps, the
 * overlays and the fake's counters. Settling the clock runs pending work, while settling the scene
 * gives animations and layout real time, so some steps need both, in that order. Clicks go to
 * items where they stand, so a sliding sheet must come to rest first.
 */
#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/durable_id_store.h"
#include "core/ui/ui_providers.h"
#include "core/views/palette.h"
#include "core/views/support_sheet.h"
#include "features/common/data/service_time.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/home/presentation/home_model.h"
#include "features/session/state/session_controller.h"
#include "features/trial/data/trial_providers.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "tests/features/support/pending_api.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <QTextLayout>

#include <gtest/gtest.h>

namespace zm::home {
namespace {

using test::sceneRect;
using vpn::FailureCode;
using vpn::VpnStatus;

// The one place where the status lives in these tests. The fake connection writes it, the page's
// status provider watches it, and a test may set it directly to stage a case.
const StateProvider<VpnStatus> fakeStatusProvider{[](Ref&) { return VpnStatus::disconnected; }};

// Stands in for the connection controller: a tap flips the status the
// screen watches, the release disconnects.
class FakeConnection final : public HomeConnection {
public:
    // Filled in by the scene once the harness exists; toggle and disconnect go through it, so
    // neither may run earlier.
    ProviderContainer* container = nullptr;
    int toggles = 0;
    int disconnects = 0;

    Task<void> toggle() override {
        ++toggles;
        const VpnStatus now = container->read(fakeStatusProvider);
        // A pending tunnel counts as live, so a tap on it disconnects. From error, disconnected or
        // disconnecting the tap connects at once, without passing through connecting.
        const bool live =
            now == VpnStatus::connected || now == VpnStatus::connecting || now == VpnStatus::reconnecting;
        container->set(fakeStatusProvider, live ? VpnStatus::disconnected : VpnStatus::connected);
        co_return;
    }
    Task<void> disconnect() override {
        ++disconnects;
        container->set(fakeStatusProvider, VpnStatus::disconnected);
        // The held flag is cleared as well, but the notice text is left in place, so a test can
        // see that the page hides the notice by itself.
        container->set(connection::trafficHeldProvider, false);
        co_return;
    }
};

const QUrl kHome(QStringLiteral("qrc:/qt/qml/Zomel/Home/HomePage.qml"));

// Wraps an entitlement in an otherwise ordinary account, for tests that care just about the plan
// or the block.
json::Json summary(json::Json entitlement) {
    return json::Json{{"account_no", "A1000001"}, {"entitlement", std::move(entitlement)}};
}

// Both lists are taken by value, so the callers' temporaries can be moved in; the additions come
// after the base overrides.
std::vector<Override> joined(std::vector<Override> overrides, std::vector<Override> more) {
    overrides.insert(overrides.end(), more.begin(), more.end());
    return overrides;
}

// One home page with its fakes, ready once the constructor returns. The first constructor takes a
// fixed summary; the second takes any override of the summary provider, for tests that count its
// reads.
struct HomeScene {
    explicit HomeScene(json::Json me = summary({{"plan_name", "标准"}}), bool autoConnect = false,
                       std::vector<Override> more = {}, QSize window = {440, 860})
        : HomeScene(meProvider.overrideWithValue(std::move(me)), autoConnect, std::move(more), window) {}
    HomeScene(Override me, bool autoConnect, std::vector<Override> more, QSize window = {440, 860})
        : connection(std::make_shared<FakeConnection>())
        , stats(vpn::Delivery::synchronous)
        , harness(
              joined({homeConnectionProvider.overrideWithValue(connection),
                      homeStatusProvider.overrideWith([](Ref& ref) { return ref.watch(fakeStatusProvider); }),
                      std::move(me), vpnStatsProvider.overrideWith([this](Ref&) { return stats.stream(); }),
                      secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())},
                     std::move(more)),
              window) {
        connection->container = &harness.container();
        // The preference is saved before the model is made, so the model meets automatic
        // connection already switched on, as after a restart.
        if (autoConnect)
            zm::test::await(harness.container()
                                .notifier(connection::connectionPreferencesProvider)
                                ->setAutoConnect(true));
        model = new HomeModel(harness.scope());
        page = harness.showPage(kHome, model);
        // Lets the work that the page started on creation finish, so tests begin on a filled
        // screen. An automatic connect may already have happened by now.
        harness.clock().settle();
    }
    // Expects the item to exist; use shown() first for items that come and go.
    QString text(const QString& name) { return harness.scene().find(name)->property("text").toString(); }
    bool shown(const QString& name) {
        // An item that was not made and one that is hidden both count as not shown.
        QQuickItem* item = harness.scene().find(name);
        return item && item->isVisible();
    }
    VpnStatus status() { return harness.container().read(fakeStatusProvider); }
    void reduceMotion() {
        zm::test::await(
            harness.container().notifier(connection::connectionPreferencesProvider)->setReduceMotion(true));
    }

    // The order of these fields matters. The harness takes the connection and the stream in its
    // overrides, so both are built before it and outlive it.
    std::shared_ptr<FakeConnection> connection;
    // Delivers synchronously: a sample added by a test reaches its listeners within the call.
    vpn::BroadcastStream<vpn::VpnStats> stats;
    test::PageHarness harness;
    HomeModel* model = nullptr;
    QQuickItem* page = nullptr;
};

// Follows one session from tap to tap. Being connected is not enough for the elapsed time: it
// needs a sample that carries the moment of connecting.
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
    // Without a start time there is nothing to count, so no ticker runs yet.
    EXPECT_FALSE(scene.model->tickerRunning());

    // The start is taken from the harness clock, not the machine's, so the elapsed time is exact:
    // 97389 s back gives 27:03:09.
    const QDateTime now = scene.harness.clock().utcNow();
    scene.stats.add({.txBytes = 1024,
                     .rxBytes = 512,
                     .txRate = 980,
                     .rxRate = 1280,
                     .connectedAt = now.addSecs(-(27 * 3600 + 3 * 60 + 9))});
    scene.harness.clock().settle();
    EXPECT_EQ(scene.text("elapsed"), QStringLiteral("27:03:09"));
    EXPECT_EQ(scene.harness.scene().findAll("rateText").size(), 2);
    // The first rate is the received one: 1280 B/s show as 1.3 KB/s, not the 980 B/s that were
    // sent.
    EXPECT_EQ(scene.harness.scene().findAll("rateText")[0]->property("text").toString(),
              QStringLiteral("1.3 KB/s"));
    // The total adds both directions: 1024 + 512 = 1536 bytes, or 1.5 KB.
    EXPECT_EQ(scene.text("sessionTotal"), QStringLiteral("本次流量 1.5 KB"));
    // No new sample arrives here, so the two added seconds must come from the ticker.
    scene.harness.clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(scene.text("elapsed"), QStringLiteral("27:03:11"));

    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 2);
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("未连接"));
    EXPECT_FALSE(scene.shown("elapsed"));
    // The ticker must stop with the session, or it would go on waking the page for a text that is
    // hidden.
    EXPECT_FALSE(scene.model->tickerRunning());
    EXPECT_TRUE(scene.harness.scene().richTextItems().isEmpty());
}

// The button needs both conditions: held traffic and a status other than disconnected. Each half
// is set in turn.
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
    // Made when it shows, it is reached by Tab like the rest.
    EXPECT_TRUE(test::tabOrder(scene.harness.scene()).contains(QStringLiteral("releaseButton")));

    scene.harness.scene().click("releaseButton");
    scene.harness.clock().settle();
    // Releasing goes through disconnect, not through toggle, which from the error status would
    // connect.
    EXPECT_EQ(scene.connection->disconnects, 1);
    EXPECT_FALSE(scene.shown("releaseButton"));
    // The notice provider still holds its text; the page stops showing it after the release.
    EXPECT_FALSE(scene.shown("notice"));
}

// The same tap on the same expired plan has two outcomes, depending on whether a tunnel is up.
TEST(HomeScene, ExpiredPlanOpensTheSheetInPlaceOfAConnectButNeverTrapsALiveTunnel) {
    HomeScene scene(summary({{"blocked_reason", "EXPIRED"}}));
    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 0);
    // One overlay and no toggle: the sheet takes the place of the connect and does not merely come
    // on top of it.
    ASSERT_EQ(scene.harness.overlays().entries().size(), 1);
    EXPECT_EQ(scene.text("accessHeadline"), QStringLiteral("套餐已到期"));
    EXPECT_FALSE(scene.shown("accessTrial"));
    EXPECT_TRUE(scene.shown("accessRedeem"));

    scene.harness.scene().settle(400); // the sheet slides in
    scene.harness.scene().click("accessPlans");
    scene.harness.clock().settle();
    // Choosing the plans closes the sheet before the new screen is opened, so it is not left
    // waiting when the user comes back.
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

// Two accounts with odd fields: one with a number where text belongs, one with an order number
// that would lead to another route.
TEST(HomeScene, AccountCardLinksOnlyACanonicalOrderAndFallsBackForTheNumber) {
    {
        HomeScene scene(json::Json{{"account_no", 7},
                                   {"entitlement", {{"blocked_reason", "EXPIRED"}}},
                                   {"pending_order", {{"order_no", "ORD-42"}}}});
        EXPECT_TRUE(scene.shown("orderLink"));
        // The dash stands in for the number 7. A no-break space ties the dot to the part before
        // it, so a line can break after the dot but not ahead of it.
        EXPECT_TRUE(scene.text("accountLine").startsWith(QStringLiteral("账户 —\u00A0· ")));
        EXPECT_FALSE(scene.shown("planPill"));
        scene.model->openPendingOrder();
        EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/orders/ORD-42/pay"));
    }
    {
        HomeScene scene(json::Json{{"account_no", "A1"},
                                   {"entitlement", json::Json::object()},
                                   {"pending_order", {{"order_no", "../settings"}}}});
        EXPECT_FALSE(scene.shown("orderLink"));
        // The model is called directly because the link is hidden. It must refuse the order number
        // itself and not rely on the page to do so.
        scene.model->openPendingOrder();
        EXPECT_TRUE(scene.harness.navigator().steps.empty());
    }
}

TEST(HomeScene, EveryLinkAndTabPushesItsScreen) {
    // Blocked with a pending order: the account card's links and the trial
    // banner show too, all in a window tall enough for the whole column.
    HomeScene scene(json::Json{{"account_no", "A1"},
                               {"entitlement", {{"blocked_reason", "NO_PLAN"}}},
                               {"pending_order", {{"order_no", "ORD-42"}}}},
                    false, {}, QSize(440, 1600));
    // Object name on the left, expected route on the right. The order route is built from the
    // summary's order number.
    const std::pair<const char*, const char*> links[] = {
        {"balanceButton", "/settings/balance"},
        {"settingsButton", "/settings"},
        {"bannerPlans", "/plans"},
        {"lineCard", "/nodes"},
        {"orderLink", "/orders/ORD-42/pay"},
        {"accountLine", "/plans"},
        {"accountRedeem", "/settings/redeem"},
        {"trafficButton", "/settings/traffic"},
        {"tab1", "/plans"},
        {"tab2", "/invite"},
        {"tab3", "/settings"},
    };
    auto& steps = scene.harness.navigator().steps;
    for (const auto& [name, location] : links) {
        SCOPED_TRACE(name);
        // Steps pile up in the recording navigator, so each link starts from an empty list. The
        // navigator records and does not leave the page, which lets one scene serve the whole
        // table.
        steps.clear();
        scene.harness.scene().click(QString::fromLatin1(name));
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, QStringLiteral("push"));
        EXPECT_EQ(steps[0].location, QString::fromLatin1(location));
        // These routes are opened without an extra value; the path alone must say where to go.
        EXPECT_FALSE(steps[0].extra.isValid());
    }
    steps.clear();
    // The tab of the screen already shown must not push a second copy of it.
    scene.harness.scene().click("tab0"); // this screen
    EXPECT_TRUE(steps.empty());
}

// The same error status is shown in two ways: a timeout gets a card with its message, while a
// used-up quota belongs to the access sheet and looks like a plain disconnected screen.
TEST(HomeScene, FailureCardShowsTheFailureUnlessItIsAnAccessBlock) {
    HomeScene scene;
    auto& c = scene.harness.container();
    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionFailureProvider,
          vpn::VpnFailure(FailureCode::connectTimeout, QStringLiteral("连接超时")));
    scene.harness.clock().settle();
    EXPECT_TRUE(scene.shown("failureCard"));
    EXPECT_EQ(scene.text("failureText"), QStringLiteral("连接超时"));
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("连接失败"));
    scene.harness.scene().click("failureChangeLine");
    EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/nodes"));
    // Retrying uses the same toggle as the ring, so the fake goes from error to connected and
    // counts one tap.
    scene.harness.scene().click("failureRetry");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);

    // Set back to error because the retry left the fake connected; a failure counts as an access
    // block just with that status.
    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionFailureProvider,
          vpn::VpnFailure(FailureCode::quotaExhausted, QStringLiteral("流量用完")));
    scene.harness.clock().settle();
    EXPECT_FALSE(scene.shown("failureCard"));
    EXPECT_EQ(scene.text("statusWord"), QStringLiteral("未连接"));
    EXPECT_EQ(scene.text("statusEyebrow"), QStringLiteral("STATUS · 连接状态"));
}

// The automatic connect belongs to the page's start. Were it repeated on each disconnected status,
// a user could not stay disconnected.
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

// A sign-in may build a second home screen while the first one's connect
// is still to start: the second must not toggle that connect off again.
TEST(HomeScene, TwoHomeScreensDecidingAtOnceConnectOnce) {
    // Automatic connection starts switched off, so neither model has decided when the second one
    // is built on the same scope.
    HomeScene scene;
    HomeModel second(scene.harness.scope());
    // Both decide on this one change.
    zm::test::await(
        scene.harness.container().notifier(connection::connectionPreferencesProvider)->setAutoConnect(true));
    scene.harness.clock().settle();
    // Two toggles would cancel out, leaving a count of 2 and a disconnected status, so both values
    // are checked.
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_EQ(scene.status(), VpnStatus::connected);
}

// The two paths treat an unknown reason differently: the automatic one gives up on any reason,
// while a tap is stopped just by the reasons that have a sheet.
TEST(HomeScene, AnyBlockedReasonGivesUpTheAutoConnectButAnUnknownOneStillConnectsByHand) {
    HomeScene scene(summary({{"blocked_reason", "SOMETHING_NEW"}}), true);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 0);
    // The trial is tied to a missing plan and not to being blocked in general.
    EXPECT_FALSE(scene.shown("trialBanner"));

    scene.harness.scene().click("ring");
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_TRUE(scene.harness.overlays().entries().isEmpty());
}

// The claim waits on a service the test answers; the summary counts its reads.
struct TrialScene {
    // The field order carries the set-up: the id store is built on the preferences, and the scene
    // comes last because its overrides use the other fields through this. It is also destroyed
    // first, before anything it may still call.
    TrialScene()
        : ids(std::make_shared<SharedPrefsDurableIdStore>(prefs))
        , scene(meProvider.overrideWith([this](Ref&) -> Task<json::Json> {
            // The summary stays at NO_PLAN even after a granted trial, so the tests can see the
            // second read without the banner going away.
            ++summaryReads;
            co_return summary({{"blocked_reason", "NO_PLAN"}});
        }),
                false,
                {trial::trialApiProvider.overrideWithValue(std::make_shared<trial::TrialApi>(
                    [this] { return api.shared(); }, [this] { return ids; }))}) {}

    // Lets the pending claim reach the service.
    test::PendingApi::Call& claim() {
        // The claim travels through asynchronous steps, so the clock must settle before the call
        // can be counted. Expecting exactly one also catches a claim that was sent twice.
        scene.harness.clock().settle();
        EXPECT_EQ(api.calls.size(), 1u);
        return api.calls.back();
    }

    test::PendingApi api;
    test::FakePreferencesStore prefs;
    std::shared_ptr<DurableIdStore> ids;
    int summaryReads = 0;
    HomeScene scene;
};

// Follows the claim through its three states: offered, waiting with the button disabled, and
// granted with the summary read again.
TEST(HomeScene, TrialClaimFromTheBannerShowsItsProgressAndTheGrant) {
    TrialScene t;
    auto& scene = t.scene;
    ASSERT_TRUE(scene.shown("trialBanner"));
    // The page's own first read; the read after the grant is counted from here.
    EXPECT_EQ(t.summaryReads, 1);
    // An ink button stands out on the lime card.
    auto* trial = scene.harness.scene().find("bannerTrial");
    ASSERT_TRUE(trial);
    // Taken 12 px in from the left at mid height, so that the button's fill is sampled and not the
    // label in its middle.
    const QPointF inside = trial->mapToScene(QPointF(12, trial->height() / 2));
    EXPECT_EQ(scene.harness.scene().grab().pixelColor(inside.toPoint()).rgb(), QColor(palette::kInk).rgb());
    EXPECT_EQ(scene.harness.scene().hoverToolTip(scene.harness.scene().find("settingsButton")),
              QStringLiteral("设置"));

    scene.harness.scene().click("bannerTrial");
    // The call is held open here. The progress text can be checked because nothing answers until
    // the test does.
    auto& call = t.claim();
    EXPECT_EQ(call.path, QStringLiteral("/v1/trial"));
    EXPECT_EQ(scene.text("bannerTrial"), QStringLiteral("正在开通…"));
    // Disabling the button stops clicks, and the direct call below shows that the model guards
    // itself as well.
    EXPECT_FALSE(scene.harness.scene().find("bannerTrial")->isEnabled());
    scene.model->claimTrial(); // a second claim while one runs sends nothing
    scene.harness.clock().settle();
    EXPECT_EQ(t.api.calls.size(), 1u);

    // The service sends UTC and the message shows local time. The expected text is built with the
    // same formatter, so the test holds in any time zone.
    const QDateTime until = QDateTime::fromString(QStringLiteral("2027-05-02T08:00:00Z"), Qt::ISODate);
    call.answer.setValue(json::Json::parse(R"({"status":"ACTIVE","expire_at":"2027-05-02T08:00:00Z","tier":1,
        "device_limit":2,"duration_hours":24,"active":true})"));
    scene.harness.clock().settle();
    EXPECT_EQ(scene.harness.overlays().snackText(),
              QStringLiteral("试用已开通，到 ") + data::formatShortLocal(until));
    // One read at the start and one after the grant.
    EXPECT_EQ(t.summaryReads, 2); // the summary is read again for the new plan
    // The faked summary still says NO_PLAN, so the banner stays and its button must return to its
    // first label.
    EXPECT_EQ(scene.text("bannerTrial"), QStringLiteral("免费试用 24 小时"));
    EXPECT_TRUE(scene.harness.scene().find("bannerTrial")->isEnabled());
}

// A session change may replace the pages while a claim is out: the summary
// is still read again, and nothing of the closed page is touched.
TEST(HomeScene, AClaimOutWhenItsPageClosesStillRefreshesTheSummary) {
    // The page in the scene stays open and keeps watching the summary, which makes the second read
    // visible.
    TrialScene t;
    auto& harness = t.scene.harness;
    // A second model without a page stands for the one being closed, so it can be destroyed at a
    // chosen moment.
    auto closing = std::make_unique<HomeModel>(harness.scope());
    closing->claimTrial();
    auto& call = t.claim();
    // Destroyed after the request has gone out and before its answer. The rest of the claim must
    // run without the model.
    closing.reset();
    call.answer.setValue(json::Json::parse(R"({"status":"ACTIVE","expire_at":"2027-05-02T08:00:00Z","tier":1,
        "device_limit":2,"duration_hours":24,"active":true})"));
    harness.clock().settle();
    EXPECT_EQ(t.summaryReads, 2);
    // The message belonged to the closed page, so even a granted trial says nothing here.
    EXPECT_TRUE(harness.overlays().snackText().isEmpty());
}

// Each outcome closes the sheet, shows one message and frees the claim for another try. None of
// them starts a connect.
TEST(HomeScene, TrialClaimFromTheAccessSheetReportsEachOutcome) {
    struct Case {
        const char* name;
        // Completes the waiting call with a value or an error, so all cases share the steps up to
        // the answer.
        std::function<void(Completion<json::Json>&)> answer;
        QString snack;
    };
    // The service's own refusal text is shown as it came. A grant without its other fields and a
    // lost connection both end in the general message, so no raw error reaches the user.
    const Case cases[] = {
        {"used before",
         [](auto& c) {
             c.setValue(json::Json::parse(R"({"status":"USED","expire_at":"2027-05-02T08:00:00Z","tier":1,
                 "device_limit":2,"duration_hours":24,"active":false})"));
         },
         QStringLiteral("试用已经领过了")},
        {"refused",
         [](auto& c) {
             c.setError(std::make_exception_ptr(ApiException(40301, QStringLiteral("本机已领取过试用"))));
         },
         QStringLiteral("本机已领取过试用")},
        {"malformed grant",
         [](auto& c) {
             c.setValue(json::Json{{"status", "ACTIVE"}});
         },
         QStringLiteral("没能开通试用，请重试")},
        {"offline", [](auto& c) { c.setError(std::make_exception_ptr(std::runtime_error("offline"))); },
         QStringLiteral("没能开通试用，请重试")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each case, since claim() expects a single call in the list and the
        // last message would otherwise linger.
        TrialScene t;
        auto& scene = t.scene;
        scene.harness.scene().click("ring");
        scene.harness.clock().settle();
        ASSERT_EQ(scene.harness.overlays().entries().size(), 1);
        EXPECT_EQ(scene.text("accessHeadline"), QStringLiteral("还没开通"));
        scene.harness.scene().settle(400); // the sheet slides in
        scene.harness.scene().click("accessTrial");
        // claim() settles the clock before it hands out the call, so the request has been sent by
        // the time it is answered.
        c.answer(t.claim().answer);
        scene.harness.clock().settle();
        EXPECT_TRUE(scene.harness.overlays().entries().isEmpty());
        EXPECT_EQ(scene.harness.overlays().snackText(), c.snack);
        // A claim that stayed marked as running after an error would block any further try.
        EXPECT_FALSE(scene.model->claimingTrial());
        EXPECT_EQ(scene.connection->toggles, 0);
    }
}

// Runs once with a link and once with none. The row must vanish without a link, because there
// would be nothing to open.
TEST(HomeScene, TheAccessSheetOffersSupportOnlyWithALink) {
    for (const QString& link : {QStringLiteral("https://t.me/zomel_help"), QString()}) {
        SCOPED_TRACE(link.toStdString());
        HomeScene scene(summary({{"blocked_reason", "EXPIRED"}}), false,
                        {supportLinkProvider.overrideWithValue(link),
                         ui::clipboardProvider.overrideWithValue(std::make_shared<test::FakeClipboard>())});
        scene.harness.scene().click("ring");
        scene.harness.clock().settle();
        scene.harness.scene().settle(400);
        ASSERT_EQ(scene.harness.overlays().entries().size(), 1);
        if (link.isEmpty()) {
            // The sheet itself is open, as checked above, so a missing row is not merely a missing
            // sheet.
            EXPECT_FALSE(scene.shown("accessSupport"));
            continue;
        }
        scene.harness.scene().click("accessSupport");
        scene.harness.clock().settle();
        scene.harness.scene().settle(300);
        // The support sheet opens over the access sheet, which stays.
        ASSERT_EQ(scene.harness.overlays().entries().size(), 2);
        EXPECT_EQ(scene.text("supportLink"), link);
        EXPECT_TRUE(scene.shown("accessHeadline"));
    }
}

// Checks the spin, the idle bob and the greeting under both settings, first while connecting and
// then while connected.
TEST(HomeScene, UnderReduceMotionNoneOfTheRingsAnimationsRuns) {
    const auto running = [](QQuickItem* ring, const char* name) {
        QObject* animation = ring->findChild<QObject*>(QString::fromLatin1(name));
        // A missing animation would read as not running and let the reduced case pass, so its
        // absence is reported as a failure of its own.
        EXPECT_TRUE(animation) << name;
        return animation && animation->property("running").toBool();
    };
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        HomeScene scene;
        if (reduce)
            scene.reduceMotion();
        // The spin needs a pending tunnel; connecting gives it a reason to run, so that reduced
        // motion alone can be what stops it.
        scene.harness.container().set(fakeStatusProvider, VpnStatus::connecting);
        scene.harness.clock().settle();
        QQuickItem* ring = scene.harness.scene().find("ring");
        ASSERT_TRUE(ring);
        // The greeting is short: a loaded machine may have played it whole
        // before the press returns, so its start is what is checked.
        QObject* greet = ring->findChild<QObject*>(QStringLiteral("ringGreet"));
        ASSERT_TRUE(greet);
        // The animation is known just as a QObject found by name, so its signal is named by text.
        // The spy must be in place before the click, or the start would be missed.
        QSignalSpy greeted(greet, SIGNAL(started()));
        scene.harness.scene().click("playButton");
        EXPECT_EQ(running(ring, "ringSpin"), !reduce);
        EXPECT_EQ(running(ring, "ringIdle"), !reduce);
        // Counts starts and not the present state, which holds even if the greeting has already
        // ended.
        EXPECT_EQ(greeted.count() > 0, !reduce);
        EXPECT_EQ(scene.connection->toggles, 0); // the play button greets, it does not connect

        // Connected: the arcs stop, the idle bob goes on unless motion is reduced.
        scene.harness.container().set(fakeStatusProvider, VpnStatus::connected);
        scene.harness.clock().settle();
        EXPECT_FALSE(running(ring, "ringSpin"));
        EXPECT_EQ(running(ring, "ringIdle"), !reduce);
    }
}

// The ring shows what the model decides for each status; the button only
// binds it: the arcs turn while a tunnel is pending (never under reduce
// motion), the colour, the pill's text, and the backdrop glows while connected.
TEST(HomeScene, TheRingShowsWhatTheModelDecidesForEachStatus) {
    const QColor moss(palette::kMoss);
    const QColor bronze(palette::kBronze);
    const QColor red(palette::kSignalRed);
    const QString connect = QStringLiteral("轻触连接");
    struct Case {
        VpnStatus status;
        bool spins;
        QColor colour;
        QString pill;
    };
    // The spins column is for full motion; the loop combines it with the setting. Disconnecting
    // does not spin and looks like disconnected.
    const Case cases[] = {
        {VpnStatus::disconnected, false, bronze, connect},
        {VpnStatus::connecting, true, moss, connect},
        {VpnStatus::connected, false, moss, QStringLiteral("轻触断开")},
        {VpnStatus::reconnecting, true, moss, connect},
        {VpnStatus::disconnecting, false, bronze, connect},
        {VpnStatus::error, false, red, connect},
    };
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        HomeScene scene;
        if (reduce)
            scene.reduceMotion();
        QQuickItem* ring = scene.harness.scene().find("ring");
        ASSERT_TRUE(ring);
        // Looked up once before the loop: the same items must follow all six statuses without
        // being made anew.
        QObject* spin = ring->findChild<QObject*>(QStringLiteral("ringSpin"));
        QObject* painting = ring->findChild<QObject*>(QStringLiteral("ringPainting"));
        QQuickItem* pill = scene.harness.scene().find("ringPillText");
        QQuickItem* backdrop = scene.page->findChild<QQuickItem*>(QStringLiteral("homeBackdrop"));
        ASSERT_TRUE(spin && painting && pill && backdrop);
        for (const Case& c : cases) {
            SCOPED_TRACE(qPrintable(vpn::toString(c.status)));
            scene.harness.container().set(fakeStatusProvider, c.status);
            scene.harness.clock().settle();
            const HomeModel& model = *scene.model;
            // Under reduced motion the expected value is false in each row, while colour and pill
            // text stay as in the table.
            EXPECT_EQ(model.ringSpinning(), c.spins && !reduce);
            EXPECT_EQ(model.ringColour(), c.colour);
            EXPECT_EQ(model.ringPill(), c.pill);

            EXPECT_EQ(spin->property("running").toBool(), model.ringSpinning());
            EXPECT_EQ(pill->property("color").value<QColor>(), model.ringColour());
            EXPECT_EQ(pill->property("text").toString(), model.ringPill());
            // The painted part takes the status as a plain number, so the enum is cast for the
            // comparison.
            EXPECT_EQ(painting->property("status").toInt(), static_cast<int>(c.status));
            // The backdrop has one stronger level, 1.4, for connected; each other status, pending
            // ones included, stays at 1.0.
            EXPECT_EQ(backdrop->property("glow").toReal(), c.status == VpnStatus::connected ? 1.4 : 1.0);
        }
    }
}

// At the 440-px column every text that can wrap keeps its lines apart: the
// account line of the issue's account, the status word carrying a long
// device-limit message, the failure card and the notice.
TEST(HomeScene, WrappedTextsAtTheNarrowestColumnKeepTheirLinesApart) {
    HomeScene scene(json::Json{{"account_no", "A100001"},
                               {"entitlement",
                                {{"plan_name", "L1 套餐"},
                                 {"device_count", 1},
                                 {"device_limit", 3},
                                 {"expire_at", "2027-01-16T05:22:00Z"}}}});
    auto& c = scene.harness.container();
    const QString limit =
        QStringLiteral("这个账户的设备已经达到上限，请先在设备管理里移除一台不用的设备再连接");
    // An error with a device limit puts the service's message in the place of the status word,
    // which makes that large text wrap.
    c.set(fakeStatusProvider, VpnStatus::error);
    c.set(connection::connectionFailureProvider, vpn::VpnFailure(FailureCode::deviceLimit, limit));
    c.set(connection::trafficHeldProvider, true);
    c.set(connection::connectionNoticeProvider,
          QStringLiteral("线路暂时不可用，正在保持断网保护，本地网络上的其他程序暂时无法上网，断开后恢复"));
    scene.harness.clock().settle();
    // The clock has delivered the new texts; the scene now needs time to lay them out before
    // anything is measured.
    scene.harness.scene().settle();

    auto* accountLine = scene.harness.scene().find("accountLine");
    auto* statusWord = scene.harness.scene().find("statusWord");
    ASSERT_TRUE(accountLine && statusWord);
    EXPECT_EQ(statusWord->property("text").toString(), limit);
    // Makes sure the texts really wrap. On a single line the overlap check below would pass
    // without testing anything.
    EXPECT_GE(accountLine->property("lineCount").toInt(), 2);
    EXPECT_GE(statusWord->property("lineCount").toInt(), 2);
    EXPECT_TRUE(scene.shown("failureCard"));
    EXPECT_TRUE(scene.shown("notice"));
    // Compared with an empty list and not by its size, so a failure prints the texts that overlap.
    EXPECT_EQ(test::overlappingTexts(*scene.page), QStringList());
    // Line height 1.6 of the 14-px body: 22 px a line.
    EXPECT_NEAR(accountLine->property("contentHeight").toReal() / accountLine->property("lineCount").toInt(),
                22, 0.5);
}

// The account line wraps between its parts, never just before a separator:
// at 320 and 440 px no wrapped line starts with " · ".
TEST(HomeScene, NoLineOfTheAccountLineStartsWithASeparator) {
    // The second account carries traffic as well, about 1.2 GB used of exactly 100 GB, which gives
    // a longer line with other places to break.
    const json::Json accounts[] = {
        json::Json{{"account_no", "A100001"},
                   {"entitlement",
                    {{"plan_name", "L1 套餐"},
                     {"device_count", 1},
                     {"device_limit", 3},
                     {"expire_at", "2027-01-16T05:22:00Z"}}}},
        json::Json{{"account_no", "A1000001"},
                   {"entitlement",
                    {{"plan_name", "年付"},
                     {"device_count", 2},
                     {"device_limit", 3},
                     {"period_used_bytes", 1288490188},
                     {"period_quota_bytes", 107374182400},
                     {"expire_at", "2027-03-02T10:00:00Z"}}}},
    };
    for (const int width : {320, 440}) {
        for (const json::Json& me : accounts) {
            // A new scene for each pair, since the window's width is fixed when the scene is
            // built.
            HomeScene scene(me, false, {}, QSize(width, 860));
            QQuickItem* item = scene.harness.scene().find("accountLine");
            ASSERT_TRUE(item);
            const QString text = item->property("text").toString();
            SCOPED_TRACE(testing::Message() << width << " " << text.toStdString());
            // The item tells how many lines it has but not where they break. The text is therefore
            // laid out again here with the item's own font, wrap mode and width.
            QTextLayout layout(text, item->property("font").value<QFont>());
            QTextOption option;
            option.setWrapMode(static_cast<QTextOption::WrapMode>(item->property("wrapMode").toInt()));
            layout.setTextOption(option);
            QStringList lines;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line's start and length are read, because it
                // decides how much text the line takes.
                line.setLineWidth(item->width());
                lines << text.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            // Shows that the copy breaks as the page does; if the counts differed, the check on
            // the separators would say nothing about the screen.
            EXPECT_EQ(lines.size(), item->property("lineCount").toInt());
            for (const QString& line : lines)
                EXPECT_FALSE(line.trimmed().startsWith(QChar(0xB7))) << lines.join('|').toStdString();
        }
    }
}

// A plan name comes from the service and can be of any length. The pill must cut it and not push
// past the card's edge.
TEST(HomeScene, LongServiceTextsStayInsideTheirCards) {
    HomeScene scene(summary({{"plan_name", "超长的套餐名称用来测试标签在卡片里截断而不是溢出到外面去"}}));
    auto& view = scene.harness.scene();
    auto* pill = view.find("planPill");
    auto* card = view.find("accountCard");
    ASSERT_TRUE(pill && card);
    // Proves that the name was really too long, so the containment check that follows is not met
    // by a short text.
    EXPECT_TRUE(pill->property("truncated").toBool());
    EXPECT_TRUE(sceneRect(*card).contains(sceneRect(*pill)));
}

// The app bar stays above the list while it scrolls; its settings button is
// outlined; the line card ends in an arrow in a small circle.
TEST(HomeScene, AppBarStaysWhileTheListScrollsAndTheLineCardEndsInAnArrow) {
    HomeScene scene;
    auto& view = scene.harness.scene();
    auto* settings = view.find("settingsButton");
    auto* list = view.find("homeList");
    ASSERT_TRUE(settings && list);
    // Kept in scene coordinates, so any movement of the bar with the list would show as a
    // different rectangle.
    const QRectF before = sceneRect(*settings);
    list->setProperty("contentY", 300);
    view.settle();
    EXPECT_EQ(sceneRect(*settings), before);
    EXPECT_LE(sceneRect(*list).top(), 64.5);
    // The list begins below the button and not behind it, so scrolled cards do not slide under the
    // bar's controls.
    EXPECT_GE(sceneRect(*list).top(), before.bottom());

    list->setProperty("contentY", 0);
    view.settle();
    const QImage shot = view.grab();
    // The outline: ink 18 % over sand at the button's left edge, mid height.
    const QRectF box = sceneRect(*settings);
    // Reads one pixel on the left edge. It must be more than 20 lightness steps darker than the
    // sand around it, which an unoutlined button would not be.
    const QColor edge = shot.pixelColor(int(box.left()) + 0, int(box.center().y()));
    EXPECT_LT(edge.lightness(), QColor(palette::kSand).lightness() - 20) << edge.name().toStdString();

    auto* arrow = view.find("lineArrow");
    auto* lineCard = view.find("lineCard");
    ASSERT_TRUE(arrow && lineCard);
    // The arrow keeps 20 px to the card's right edge, with half a pixel allowed for rounding.
    EXPECT_NEAR(sceneRect(*arrow).right(), sceneRect(*lineCard).right() - 20, 0.5);
    // A radius of half the width is what makes the box a circle.
    EXPECT_EQ(arrow->property("radius").toReal() * 2, arrow->width());
}

// Every control of the screen is reached by Tab in reading order, shows a
// focus ring, and Enter presses it: Enter on the ring starts a connect.
TEST(HomeScene, TabReachesEachControlInReadingOrderAndEnterPressesIt) {
    // This reason is not one the client knows, so no trial banner adds stops to the order, and
    // Enter on the ring still connects instead of opening a sheet.
    HomeScene scene(summary({{"blocked_reason", "SUSPENDED_BY_REVIEW"}}));
    auto& view = scene.harness.scene();
    // The full list is compared in order, so a control that is added, lost or moved must be
    // reflected here.
    EXPECT_EQ(test::tabOrder(view),
              (QStringList{"balanceButton", "settingsButton", "ring", "playButton", "lineCard", "accountLine",
                           "trafficButton", "tab0", "tab1", "tab2", "tab3"}));

    // Round to the start again, on to the ring: its focus ring shows, Enter
    // connects.
    for (int i = 0; i < 2; ++i)
        view.pressKey(Qt::Key_Tab);
    ASSERT_EQ(test::focusedNamedItem(view)->objectName(), QStringLiteral("ring"));
    QQuickItem* ring = view.find("ring");
    // Searched among the ring's direct children, because other controls may have a focus frame of
    // the same name.
    QQuickItem* frame = nullptr;
    for (QQuickItem* child : ring->childItems())
        if (child->objectName() == QStringLiteral("focusFrame"))
            frame = child;
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    view.pressKey(Qt::Key_Return);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 1);
    EXPECT_EQ(scene.status(), VpnStatus::connected);
    // Space presses too: the second toggle takes the fake from connected back to disconnected, and
    // the focus stays on the ring.
    view.pressKey(Qt::Key_Space);
    scene.harness.clock().settle();
    EXPECT_EQ(scene.connection->toggles, 2);

    // A tab is pressed by Enter as well; the line card by Space.
    view.pressKey(Qt::Key_Tab); // the play button
    view.pressKey(Qt::Key_Tab);
    ASSERT_EQ(test::focusedNamedItem(view)->objectName(), QStringLiteral("lineCard"));
    view.pressKey(Qt::Key_Space);
    EXPECT_EQ(scene.harness.navigator().steps.back().location, QStringLiteral("/nodes"));
}

// The cards below the fold are made after the page's first frame; from then
// on the keyboard reaches them like the rest.
TEST(HomeScene, TheCardsBelowTheFoldComeAfterTheFirstFrameAndAreReachedByTab) {
    HomeScene scene(summary({{"blocked_reason", "SUSPENDED_BY_REVIEW"}}));
    auto& view = scene.harness.scene();
    QQmlComponent component(&view.engine(), kHome);
    auto* model = new HomeModel(scene.harness.scope());
    auto* fresh = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}}));
    // Gives the model an owner in either case: the page if it was made, otherwise the view. The
    // assertion below may end the test early, and the model is still freed.
    model->setParent(fresh ? static_cast<QObject*>(fresh) : static_cast<QObject*>(&view.view()));
    ASSERT_TRUE(fresh) << component.errorString().toStdString();
    // Checked before the page is placed in the window, so no frame can have been drawn for it.
    EXPECT_FALSE(fresh->findChild<QQuickItem*>(QStringLiteral("accountCard")));
    EXPECT_FALSE(fresh->findChild<QQuickItem*>(QStringLiteral("trafficButton")));
    // Without a parent in the window the page would take no part in the view's frames, and the
    // cards would have no frame to wait for.
    fresh->setParentItem(view.root());
    // Kept hidden so that it does not cover the page the scene shows or take its place in the Tab
    // order.
    fresh->setVisible(false);
    // Asks for a frame, since nothing visible has changed that would cause one.
    view.view().update();
    EXPECT_TRUE(view.waitFor([&] { return fresh->findChild<QQuickItem*>(QStringLiteral("accountCard")); }));
    // Takes its model with it, as the model is the page's child. From here on there is again one
    // page to look through.
    delete fresh;

    // The page the scene shows has drawn its first frames.
    EXPECT_EQ(test::tabOrder(view).mid(4, 3), (QStringList{"lineCard", "accountLine", "trafficButton"}));
}

} // namespace
} // namespace zm::home
