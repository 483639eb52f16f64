// The traffic guard and the leased line on every road, on the virtual clock:
// the published traffic-held flag always says whether the engine's guard
// holds, and a leased line is held on the service exactly while it is used.

#include "core/async/detached.h"
#include "core/errors/errors.h"
#include "features/connection/controller/connection_providers.h"
#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using namespace std::chrono_literals;
using vpn::FailureCode;
using vpn::VpnStatus;
using Svc = FakeConnectService;

namespace {

// A leased line, an own node and an egress line, each alone in its
// country: a time-out moves to no other line.
nodes::NodeList catalogue() {
    return {leasedLine("w7", "JP"), ownNode("2", "SG"), egressLine("e5", "HK")};
}

void startDisconnect(vpn::VpnEngine& engine) {
    startDetached(engine.disconnect(), [](std::exception_ptr) {});
}

// The lease the service holds for the device: the line of the last lease
// answered since the last release.
std::optional<QString> leaseOnService(ControllerHarness& h) {
    std::optional<QString> lease;
    for (const auto& call : h.service().calls()) {
        if (call.path == QLatin1String(Svc::kRelease))
            lease.reset();
        else if (call.path == QLatin1String(Svc::kLease))
            lease = QString::fromStdString(call.body.value("line_id", std::string()));
    }
    return lease;
}

// The leased line the controller connects, has up or brings back.
std::optional<QString> leasedLineInUse(ControllerHarness& h) {
    const auto state = h.state();
    if (state != VpnStatus::connected && state != VpnStatus::connecting && state != VpnStatus::reconnecting)
        return std::nullopt;
    const auto line = h.selected();
    return line && line->startsWith(QLatin1Char('w')) ? line : std::nullopt;
}

void expectHonest(ControllerHarness& h, const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(h.held(), h.engine().trafficHeld()) << "flag and guard disagree";
    EXPECT_EQ(leaseOnService(h), leasedLineInUse(h));
}

void confirm(ControllerHarness& h) {
    h.engine().playConnected();
    h.advance(kPoll);
}

void timeOut(ControllerHarness& h) {
    h.engine().playHandshakeTimeout();
    h.advance(kPoll);
}

using Step = std::function<void(ControllerHarness&)>;

struct Road {
    const char* name;
    bool autoRecover;
    std::vector<std::pair<const char*, Step>> steps;
};

const Step kConnect = [](ControllerHarness& h) {
    h.toggle();
    confirm(h);
};
const Step kTimeOut = [](ControllerHarness& h) {
    h.toggle();
    timeOut(h);
};
const Step kTap = [](ControllerHarness& h) { h.toggle(); };
const Step kDisconnect = [](ControllerHarness& h) { h.disconnect(); };
const Step kTunnelFails = [](ControllerHarness& h) {
    h.engine().emitFailure(vpn::failures::networkUnavailable());
    h.advance(kPoll);
};
const Step kRetried = [](ControllerHarness& h) {
    h.advance(2s);
    confirm(h);
};
const Step kPlainSignOut = [](ControllerHarness& h) {
    h.signOut();
    h.signIn(testSession());
};
// The account screen: the controller reset, the engine disconnected, then
// the sign-out itself.
const Step kAccountSignOut = [](ControllerHarness& h) {
    h.container().invalidate(connectionControllerProvider);
    startDisconnect(h.engine());
    h.signOut();
    h.signIn(testSession());
};
// A session loss: the connection state reset, then the engine disconnected.
const Step kSessionLoss = [](ControllerHarness& h) {
    h.container().invalidate(connectionControllerProvider);
    startDisconnect(h.engine());
    h.settle();
    h.signIn(testSession());
};
const Step kReset = [](ControllerHarness& h) {
    h.container().invalidate(connectionControllerProvider);
    h.settle();
};
const Step kNetworkChange = [](ControllerHarness& h) {
    h.advance(ConnectionController::kNetworkCheck); // the first check only notes the epoch
    h.engine().setNetworkEpoch(7);
    h.advance(ConnectionController::kNetworkCheck);
};
const Step kProtectionOff = [](ControllerHarness& h) { h.setPreferences(true, false); };
const Step kProtectionOn = [](ControllerHarness& h) { h.setPreferences(true, true); };
const Step kTimeOutNow = [](ControllerHarness& h) { timeOut(h); };

} // namespace

TEST(GuardAndLease, TheFlagFollowsTheGuardAndTheLeaseTheLineInUse) {
    const Road roads[] = {
        {"connect and disconnect", true, {{"connect", kConnect}, {"disconnect", kDisconnect}}},
        {"a failed handshake holds until the release",
         true,
         {{"time-out", kTimeOut}, {"release", kDisconnect}}},
        {"a retry under a hold", true, {{"time-out", kTimeOut}, {"retry", kConnect}}},
        {"a recovery that reconnects",
         true,
         {{"connect", kConnect}, {"tunnel fails", kTunnelFails}, {"retried", kRetried}}},
        {"a recovery that holds",
         false,
         {{"connect", kConnect}, {"tunnel fails", kTunnelFails}, {"release", kDisconnect}}},
        {"a network change",
         true,
         {{"connect", kConnect}, {"change", kNetworkChange}, {"retried", kRetried}}},
        {"plain sign-out under a hold", true, {{"time-out", kTimeOut}, {"sign-out", kPlainSignOut}}},
        {"account sign-out under a hold", true, {{"time-out", kTimeOut}, {"sign-out", kAccountSignOut}}},
        {"session loss under a hold", true, {{"time-out", kTimeOut}, {"session loss", kSessionLoss}}},
        {"reset while up", true, {{"connect", kConnect}, {"reset", kReset}, {"connect again", kConnect}}},
        {"reset under a recovery's hold",
         false,
         {{"connect", kConnect}, {"tunnel fails", kTunnelFails}, {"reset", kReset}}},
        {"protection off mid-handshake",
         true,
         {{"tap", kTap}, {"protection off", kProtectionOff}, {"time-out", kTimeOutNow}}},
        {"protection on mid-handshake",
         true,
         {{"protection off", kProtectionOff},
          {"tap", kTap},
          {"protection on", kProtectionOn},
          {"time-out", kTimeOutNow},
          {"release", kDisconnect}}},
    };
    for (const char* line : {"w7", "2"}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.name) + " on line " + line);
            ControllerHarness h;
            h.setCatalogue(catalogue());
            h.setPreferences(road.autoRecover, true);
            h.select(QString::fromLatin1(line));
            for (const auto& [name, step] : road.steps) {
                step(h);
                expectHonest(h, name);
            }
        }
    }
}

// The engine holds traffic by itself when a tunnel fails, under the
// protection it was given at the tap; protection switched off meanwhile
// releases that hold at once, switched on holds.
TEST(GuardAndLease, ProtectionAsItIsWhenTheTunnelFailsDecides) {
    const struct {
        const char* name;
        const char* line;
        std::function<void(ControllerHarness&)> fail;
    } failures[] = {
        {"handshake time-out", "2", [](ControllerHarness& h) { h.engine().playHandshakeTimeout(); }},
        {"service stopped", "w7", [](ControllerHarness& h) { h.engine().playServiceStopped(); }},
        // An egress line in its check window: no watch, the failure listener
        // takes it.
        {"egress check window", "e5", [](ControllerHarness& h) { h.engine().playHandshakeTimeout(); }},
    };
    for (const auto& f : failures) {
        for (const bool protectAtTap : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (protectAtTap ? ", switched off" : ", switched on"));
            ControllerHarness h;
            h.setCatalogue(catalogue());
            h.setPreferences(true, protectAtTap);
            h.select(QString::fromLatin1(f.line));
            if (f.line[0] == 'e')
                h.engine().scriptConnect(vpn::test::FakeVpnEngine::ConnectOutcome::wireGuardUp);
            h.toggle();
            ASSERT_EQ(h.state(), VpnStatus::connecting);
            h.setPreferences(true, !protectAtTap);
            f.fail(h);
            h.advance(kPoll);
            EXPECT_EQ(h.state(), VpnStatus::error);
            EXPECT_EQ(h.engine().trafficHeld(), !protectAtTap);
            EXPECT_EQ(h.held(), !protectAtTap);

            // A retry that fails before any tunnel leaves it so.
            h.service().failService(Svc::kProfiles, 40302);
            h.service().failService(Svc::kLease, 40302);
            h.service().fail(Svc::kEgress,
                             std::make_exception_ptr(FormatError(QStringLiteral("出口连接资料无效"))));
            h.toggle();
            EXPECT_EQ(h.state(), VpnStatus::error);
            EXPECT_EQ(h.engine().trafficHeld(), !protectAtTap);
            EXPECT_EQ(h.held(), !protectAtTap);
        }
    }
}

// The controller's watch may run out before the engine's own time-out, which
// then holds traffic by itself after the attempt has failed.
TEST(GuardAndLease, AnEngineTimeOutAfterTheWatchRanOutIsAnnouncedOrReleased) {
    for (const bool protectNow : {true, false}) {
        SCOPED_TRACE(protectNow ? "protection on" : "protection switched off");
        ControllerHarness h;
        h.setCatalogue(catalogue());
        h.select(QStringLiteral("2"));
        h.toggle();
        h.setPreferences(true, protectNow);
        h.advance(ConnectionController::kHandshakeWait + kPoll);
        ASSERT_EQ(h.failure()->code(), FailureCode::handshakeTimeout);
        h.engine().playHandshakeTimeout();
        h.advance(kPoll);
        EXPECT_EQ(h.engine().trafficHeld(), protectNow);
        EXPECT_EQ(h.held(), protectNow);
    }
}

// The flag of a retry is the engine's hold, not what an earlier build
// published: the account screen's sign-out lifted it, or the engine was
// disconnected by someone else.
TEST(GuardAndLease, ARetryKeepsTheFlagOnlyWhileTheGuardHolds) {
    const std::function<void(ControllerHarness&)> lifts[] = {
        kAccountSignOut,
        [](ControllerHarness& h) {
            startDisconnect(h.engine());
            h.settle();
        },
    };
    for (const auto& lift : lifts) {
        ControllerHarness h;
        h.setCatalogue(catalogue());
        h.select(QStringLiteral("2"));
        kTimeOut(h);
        ASSERT_TRUE(h.held());
        lift(h);
        ASSERT_FALSE(h.engine().trafficHeld());
        h.select(QStringLiteral("2"));
        h.service().failService(Svc::kProfiles, 40302);
        h.toggle();
        EXPECT_EQ(h.failure()->code(), FailureCode::tier);
        EXPECT_FALSE(h.held());
    }
}

// Every sign-out lifts a hold: nothing on a signed-out or a fresh home
// screen could release it.
TEST(GuardAndLease, APlainSignOutReleasesAHold) {
    ControllerHarness h;
    h.setCatalogue(catalogue());
    h.select(QStringLiteral("2"));
    kTimeOut(h);
    ASSERT_TRUE(h.engine().trafficHeld());
    h.signOut();
    EXPECT_FALSE(h.engine().trafficHeld());
    EXPECT_FALSE(h.held());
    h.signIn(testSession());
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    EXPECT_FALSE(h.held());
}

// A lease answered after its attempt was given up, while a newer attempt
// holds a lease of its own or uses another line.
TEST(GuardAndLease, ALateLeaseAnswerLeavesTheNewerAttemptsLease) {
    ControllerHarness h;
    h.setCatalogue({leasedLine("w7", "JP"), leasedLine("w8", "JP"), ownNode("2", "JP")});
    h.select(QStringLiteral("w7"));
    h.service().hang(Svc::kLease);
    h.toggle();
    ASSERT_TRUE(h.service().hanging(Svc::kLease));
    h.toggle(); // disconnect
    h.select(QStringLiteral("w8"));
    kConnect(h);
    ASSERT_EQ(h.state(), VpnStatus::connected);
    h.service().resume(Svc::kLease);
    h.settle();
    EXPECT_EQ(h.service().count(Svc::kRelease), 0) << "the lease of the line in use was returned";
    h.disconnect();
    EXPECT_EQ(h.service().count(Svc::kRelease), 1);
}

TEST(GuardAndLease, ALateLeaseAnswerIsReturnedWhenTheNewerAttemptUsesAnOwnNode) {
    ControllerHarness h;
    h.setCatalogue({leasedLine("w7", "JP"), ownNode("2", "SG")});
    h.select(QStringLiteral("w7"));
    h.service().hang(Svc::kLease);
    h.toggle();
    h.toggle(); // disconnect
    h.select(QStringLiteral("2"));
    h.toggle(); // its handshake runs
    ASSERT_TRUE(h.engine().calls().contains(QStringLiteral("connect(2)")));
    h.service().resume(Svc::kLease);
    h.settle();
    EXPECT_EQ(h.service().count(Svc::kRelease), 1);
    confirm(h);
    EXPECT_EQ(h.state(), VpnStatus::connected);
    h.disconnect();
    EXPECT_EQ(h.service().count(Svc::kRelease), 1);
}

// A user's connect waits for a recovery's hold in flight, and that hold is
// not left standing for the new attempt.
TEST(GuardAndLease, AConnectDuringARecoverysHoldWaitsForItAndLiftsIt) {
    ControllerHarness h;
    h.setCatalogue(catalogue());
    h.setPreferences(false, true);
    h.select(QStringLiteral("2"));
    kConnect(h);
    h.engine().holdGate(vpn::test::FakeVpnEngine::Call::holdTraffic);
    kTunnelFails(h);
    ASSERT_TRUE(h.engine().waitingAtGate(vpn::test::FakeVpnEngine::Call::holdTraffic));
    h.engine().clearCalls();
    h.toggle();
    EXPECT_FALSE(h.engine().calls().contains(QStringLiteral("connect(2)")));
    h.engine().openGate(vpn::test::FakeVpnEngine::Call::holdTraffic);
    h.settle();
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("releaseTraffic")));
    ASSERT_TRUE(h.engine().calls().contains(QStringLiteral("connect(2)")));
    EXPECT_FALSE(h.engine().trafficHeld());
    EXPECT_FALSE(h.held());
    confirm(h);
    EXPECT_EQ(h.state(), VpnStatus::connected);
}
