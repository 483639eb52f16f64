// The controller over the engine the client really uses — the Xray engine
// around the WireGuard engine, on the stand-in tools — and the service
// stand-in's connect endpoints: connect and disconnect, a handshake that
// never comes, a retry under the hold it left, protection switched off while
// a handshake runs, a sign-out under a hold, and a tunnel that goes quiet and
// is brought back. After every step the traffic guard itself, read from the
// filtering platform, is in force exactly while the controller says traffic
// is held and the home screen shows its release button.

#include "core/network/resolver/name_resolver.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/home/presentation/home_model.h"
#include "features/session/state/session_controller.h"
#include "platform/standin/recording_filtering_platform.h"
#include "platform/vpn/os/traffic_guard.h"
#include "tests/features/support/standin_engine.h"
#include "tests/support/connection/connection_recorder.h"
#include "tools/service-standin/line_endpoints.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::connection;
using namespace std::chrono_literals;
using vpn::FailureCode;
using vpn::VpnStatus;

namespace {

struct EngineStackContract : zm::test::StandinEngine {
    std::shared_ptr<standin::LineBook> book;
    std::unique_ptr<connection::test::ConnectionRecorder> recorder;
    standin::RecordingFilteringPlatform* filtering = nullptr; // owned by the engine's guard
    std::unique_ptr<home::HomeModel> home;

    void SetUp() override {
        ASSERT_TRUE(root.valid());
        const auto options = standin::ServiceStandin::Options{};
        book = std::make_shared<standin::LineBook>(standin::devLineBook("127.0.0.1", 9));
        // One own node in its country: nothing to move to after a time-out.
        json::Json only = json::Json::array();
        for (const auto& node : book->nodes)
            if (node.at("id") == "201")
                only.push_back(node);
        book->nodes = only;
        std::vector<Override> overrides = connectionOverrides();
        for (auto& engine : engineOverrides())
            overrides.push_back(std::move(engine));
        auto platform = std::make_unique<standin::RecordingFilteringPlatform>();
        filtering = platform.get();
        overrides.push_back(engineTrafficGuardProvider.overrideWithValue(
            std::make_shared<vpn::WindowsTrafficGuard>(std::move(platform))));
        startWith(standin::lineEndpoints(book), std::move(overrides));
        recorder = std::make_unique<connection::test::ConnectionRecorder>(*container, *clock);
        container->set(selectedNodeProvider, std::optional<QString>(QStringLiteral("201")));
        home = std::make_unique<home::HomeModel>(ui::PageScope{container.get()});
    }
    void TearDown() override {
        home.reset();
        recorder.reset();
        if (container) {
            auto controller = container->notifier(connectionControllerProvider);
            startDetached(controller->disconnect(), QStringLiteral("test teardown"));
            until([] { return false; }, 2s);
        }
        zm::test::StandinEngine::TearDown();
    }

    VpnStatus state() { return container->read(connectionControllerProvider); }
    bool held() { return container->read(trafficHeldProvider); }
    bool guardInForce() const { return !filtering->installed.empty(); }
    std::optional<FailureCode> failureCode() {
        const auto failure = container->read(connectionFailureProvider);
        return failure ? std::optional(failure->code()) : std::nullopt;
    }

    // One step of a road: waits for `done`, then checks the guard against
    // the flag and the home screen's release button.
    bool step(const std::function<bool()>& done, Millis limit) {
        const bool reached = until(done, limit);
        EXPECT_FALSE(guardInForce() && !held()) << "the guard holds traffic unannounced";
        EXPECT_EQ(held(), guardInForce());
        EXPECT_EQ(home->showRelease(), guardInForce());
        return reached;
    }
    // A retry whose profile answer is invalid: it fails before any tunnel.
    bool retryFailsPastTheTunnel() {
        standin.withState([&](auto&) { book->profileAnswers["201"] = json::Json::object(); });
        start(controller()->toggle());
        return step(
            [&] { return state() == VpnStatus::error && failureCode() == FailureCode::nodeUnavailable; },
            60s);
    }
    bool protection() { return container->read(effectiveConnectionPreferencesProvider).leakProtect(); }
    std::shared_ptr<ConnectionController> controller() {
        return container->notifier(connectionControllerProvider);
    }
    void start(Task<void> work) { startDetached(std::move(work), QStringLiteral("contract step")); }
    void setProtection(bool on) {
        auto preferences = container->notifier(connectionPreferencesProvider);
        start(preferences->setLeakProtect(on));
    }
    void setHandshakeAfter(int dumps) {
        root.state().updateRecord(standin::kTunnelRecord,
                                  [dumps](json::Json& r) { r["handshakeAfter"] = dumps; });
    }
};

} // namespace

TEST_F(EngineStackContract, ConnectsToAnOwnNodeAndDisconnects) {
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connected; }, 60s))
        << "state " << vpn::toString(state()).toStdString();
    EXPECT_TRUE(tunnelInstalled());
    EXPECT_EQ(container->read(connectionFailureProvider), std::nullopt);
    EXPECT_EQ(sent("POST", "/v1/connect/profiles").size(), 1u);

    start(controller()->disconnect());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::disconnected; }, 60s));
    EXPECT_TRUE(until([&] { return !tunnelInstalled(); }, 10s));
}

TEST_F(EngineStackContract, AHandshakeThatNeverComesLeavesTrafficHeldAndSaysSo) {
    setHandshakeAfter(1'000'000);
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::error && held(); }, 60s));
    EXPECT_EQ(failureCode(), FailureCode::handshakeTimeout);
    EXPECT_TRUE(guardInForce());
    EXPECT_EQ(container->read(connectionNoticeProvider),
              QStringLiteral("已保护。流量已拦住，点「断开」才会恢复本地网络。"));
    // The failure reached the service as a handshake failure.
    EXPECT_TRUE(until([&] { return !sent("POST", "/v1/connect/diagnostics").empty(); }, 5s));

    start(controller()->disconnect());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::disconnected; }, 60s));
    EXPECT_FALSE(held());
}

TEST_F(EngineStackContract, ARetryUnderAHoldKeepsItUntilItsTunnelIsUp) {
    setHandshakeAfter(1'000'000);
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::error && held(); }, 60s));
    // The retry fails past the tunnel (an invalid profile): nothing holds
    // anew, and the hold of the first failure stays.
    ASSERT_TRUE(retryFailsPastTheTunnel());
    EXPECT_TRUE(guardInForce());
    // A retry that connects lets traffic through again.
    standin.withState([&](auto&) { book->profileAnswers.clear(); });
    setHandshakeAfter(0);
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connected; }, 60s));
    EXPECT_FALSE(held());
}

// The engine holds by itself under the protection given at the tap; switched
// off since, that hold is lifted at once, also for a retry that then fails.
TEST_F(EngineStackContract, ProtectionSwitchedOffDuringAHandshakeLeavesNothingHeld) {
    setHandshakeAfter(1'000'000);
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connecting && tunnelInstalled(); }, 60s));
    setProtection(false);
    ASSERT_TRUE(until([&] { return !protection(); }, 5s));
    ASSERT_TRUE(step([&] { return state() == VpnStatus::error; }, 60s));
    EXPECT_EQ(failureCode(), FailureCode::handshakeTimeout);
    EXPECT_FALSE(guardInForce());

    ASSERT_TRUE(retryFailsPastTheTunnel());
    EXPECT_FALSE(guardInForce());
}

// Nothing on a signed-out screen could release a hold: the sign-out does.
TEST_F(EngineStackContract, APlainSignOutUnderAHoldLetsTrafficThrough) {
    setHandshakeAfter(1'000'000);
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::error && held(); }, 60s));
    EXPECT_TRUE(home->showRelease());
    start(container->notifier(sessionProvider)->signOut());
    EXPECT_TRUE(step([&] { return !guardInForce(); }, 10s));
    EXPECT_EQ(state(), VpnStatus::disconnected);
    EXPECT_FALSE(held());
}

TEST_F(EngineStackContract, AQuietTunnelIsNoticedAndBroughtBackWithTrafficHeldMeanwhile) {
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connected; }, 60s));
    recorder->clear();
    setHandshakeAfter(1'000'000); // wg.exe stops showing a handshake
    ASSERT_TRUE(step([&] { return state() == VpnStatus::reconnecting; }, 90s));
    EXPECT_TRUE(held());
    setHandshakeAfter(0);
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connected; }, 60s))
        << recorder->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(tunnelInstalled());
    EXPECT_TRUE(recorder->texts().contains(QStringLiteral("held true")));
    EXPECT_FALSE(held()); // the tunnel is up: traffic flows again
    EXPECT_EQ(sent("POST", "/v1/connect/profiles").size(), 2u);
}

TEST_F(EngineStackContract, ProtectionSwitchedOnWhileConnectedGuardsTheRecovery) {
    setProtection(false);
    ASSERT_TRUE(until([&] { return !protection(); }, 5s));
    start(controller()->toggle());
    ASSERT_TRUE(step([&] { return state() == VpnStatus::connected; }, 60s));
    setProtection(true);
    ASSERT_TRUE(until([&] { return protection(); }, 5s));
    setHandshakeAfter(1'000'000);
    ASSERT_TRUE(step([&] { return state() == VpnStatus::reconnecting; }, 90s));
    EXPECT_TRUE(guardInForce());
    EXPECT_EQ(container->read(connectionNoticeProvider), QStringLiteral("重连中 · 已保护"));
}
