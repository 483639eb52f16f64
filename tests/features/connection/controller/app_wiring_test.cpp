// What the controller gives the rest of the app: the session controller's
// reset on sign-out and session loss, and the update flow's disconnect.

#include "features/connection/controller/connection_providers.h"
#include "features/session/state/session_reset_hooks.h"
#include "features/update/state/update_providers.h"
#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using namespace std::chrono_literals;
using vpn::VpnStatus;

namespace {

struct WiringTest : ::testing::Test {
    ControllerHarness h;

    void SetUp() override {
        h.setCatalogue({ownNode("1", "JP")});
        h.select(QStringLiteral("1"));
        h.toggle();
        h.engine().playConnected();
        h.advance(ConnectionController::kHandshakePoll);
        ASSERT_EQ(h.state(), VpnStatus::connected);
        h.engine().clearCalls();
    }
};

} // namespace

TEST_F(WiringTest, TheUpdateFlowDisconnectsThroughTheController) {
    const auto disconnect = h.container().read(update::updateEngineDisconnectProvider);
    ASSERT_TRUE(disconnect);
    startDetached(disconnect(), QStringLiteral("update disconnect"));
    h.settle();
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    EXPECT_EQ(h.engine().calls(),
              (QStringList{QStringLiteral("releaseTraffic"), QStringLiteral("disconnect")}));
    // The watchdog is off: nothing brings the tunnel back while the installer runs.
    h.advance(2min);
    EXPECT_FALSE(h.engine().calls().contains(QStringLiteral("probeTunnel")));
    EXPECT_EQ(h.engine().connectedProfiles().size(), 1);
}

// A handle on the container for calling the hooks as the session controller does.
const ValueProvider<std::shared_ptr<Ref>> handleProvider{[](Ref& ref) { return std::make_shared<Ref>(ref); }};

TEST_F(WiringTest, ASessionLossResetsTheConnectionStateInOrderAndDisconnectsTheEngine) {
    h.container().set(connectionFailureProvider, std::optional(vpn::failures::networkUnavailable()));
    h.container().set(connectionNoticeProvider, std::optional(QStringLiteral("重连中")));
    h.container().set(trafficHeldProvider, true);
    const auto hooks = h.container().read(sessionResetHooksProvider);
    const auto ref = h.container().read(handleProvider);
    ASSERT_EQ(hooks->clearConnectionState.size(), 5u);
    h.recorder().clear();
    for (const auto& step : hooks->clearConnectionState)
        step(*ref);
    startDetached(hooks->disconnectEngine(*ref), QStringLiteral("session loss"));
    h.settle();

    EXPECT_EQ(h.selected(), std::nullopt);
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    EXPECT_EQ(h.failure(), std::nullopt);
    // The notice is not the session's to reset; the traffic-held flag says
    // what the guard does, and no reset leaves it held.
    EXPECT_EQ(h.notice(), QStringLiteral("重连中"));
    EXPECT_FALSE(h.held());
    // The reset tore the live tunnel down once; the session loss disconnects again.
    EXPECT_EQ(h.engine().calls().count(QStringLiteral("disconnect")), 2);
    // The forgotten selection came before the reset and published nothing.
    EXPECT_FALSE(h.recorder().texts().contains(QStringLiteral("failure SELECTION_CHANGED")));
}
