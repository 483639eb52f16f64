// The watchdog and recovery on the virtual clock: tunnel samples, the
// network epoch, the backoff, each decision, and what a user action or a
// reset does to a recovery under way.

#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using namespace std::chrono_literals;
using vpn::FailureCode;
using vpn::VpnStatus;
using Svc = FakeConnectService;

namespace {

// The notice for a hold with no retry planned. A recovery that will retry shows a different text,
// so this constant also tells the two decisions apart.
const QString kHeldNotice = QStringLiteral("已保护。流量已拦住，点「断开」才会恢复本地网络。");

// GoogleTest builds a new fixture for each test, so h starts fresh. The tests that loop over a
// table build their own harness per case instead, so that no clock, queued failure or hold leaks
// from one case into the next.
struct RecoveryTest : ::testing::Test {
    ControllerHarness h;

    void SetUp() override { h.setCatalogue({ownNode("1", "JP"), ownNode("4", "US")}); }

    // Leaves a connected tunnel with the engine's calls and the recorder emptied, so later counts
    // exclude this first connect. The service's calls are not cleared here. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void connectTo(const char* line) {
        h.select(QString::fromLatin1(line));
        h.toggle();
        h.engine().playConnected();
        h.advance(kPoll);
        ASSERT_EQ(h.state(), VpnStatus::connected);
        h.engine().clearCalls();
        h.recorder().clear();
    }
    // The tunnel fails while the watchdog runs.
    void tunnelFails() { h.engine().emitFailure(vpn::failures::networkUnavailable()); }
    // Counts the connect calls since the last clearCalls. The opening bracket in the prefix limits
    // the match to calls written as connect(id). The cast is needed because h is const in a const
    // method; the calls are only read.
    int connects() const {
        int n = 0;
        for (const auto& call : const_cast<ControllerHarness&>(h).engine().calls())
            n += call.startsWith(QLatin1String("connect(")) ? 1 : 0;
        return n;
    }
};

} // namespace

// A bad sample counts only if the one before it was bad too: nullopt, 1, nullopt has two bad
// samples but the good one between them starts the count again. No answer, a negative value and
// anything from 5000 up are bad; 4999 is still good.
TEST_F(RecoveryTest, TwoBadSamplesInARowStartARecovery) {
    using Samples = std::vector<std::optional<qint64>>;
    const struct {
        Samples samples;
        bool recovers;
    } cases[] = {
        {{1, 1, 1}, false},
        {{std::nullopt, 1, std::nullopt}, false},
        {{std::nullopt, std::nullopt}, true},
        {{4999, 4999, 4999}, false},
        {{5000, 5000}, true},
        {{-1, -1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playConnected();
        run.advance(kPoll);
        run.engine().clearCalls();
        // The answer is set before the clock moves by one check interval, so each check reads its
        // own sample.
        for (const auto& sample : c.samples) {
            run.engine().setProbeTunnelAnswer(sample);
            run.advance(ConnectionController::kTunnelCheck);
        }
        EXPECT_EQ(run.engine().calls().contains(QStringLiteral("holdTraffic")), c.recovers);
        EXPECT_EQ(run.state(), c.recovers ? VpnStatus::reconnecting : VpnStatus::connected);
    }
}

// The backoff runs from the check that sees the new epoch. At 1999 ms nothing has been sent, and
// the next millisecond brings the connect, which pins the first delay at exactly 2 s.
TEST_F(RecoveryTest, ANetworkChangeRetriesTheSameLineAfterTwoSeconds) {
    connectTo("1");
    h.advance(ConnectionController::kNetworkCheck); // the first check only notes the epoch
    EXPECT_EQ(h.state(), VpnStatus::connected);
    h.engine().setNetworkEpoch(7);
    h.advance(ConnectionController::kNetworkCheck);
    EXPECT_EQ(h.state(), VpnStatus::reconnecting);
    EXPECT_EQ(h.notice(), QStringLiteral("网络已切换，重连中 · 已保护"));
    EXPECT_TRUE(h.held());
    h.advance(1999ms);
    EXPECT_EQ(connects(), 0);
    h.advance(1ms);
    EXPECT_EQ(connects(), 1);
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("connect(1)")));
    h.engine().playConnected();
    h.advance(kPoll);
    EXPECT_EQ(h.state(), VpnStatus::connected);
    EXPECT_FALSE(h.held()); // the engine let traffic through once the tunnel was up
}

// With one line in the area the delay doubles from 2000 to 16000 and is then capped, since 32000
// would exceed 30000. With a second line there, the wait after 8000 starts again at 2000, because
// three failed retries move the recovery to the other line.
TEST_F(RecoveryTest, FailedRetriesBackOffAndSwitchOnlyWithinTheArea) {
    const struct {
        const char* name;
        nodes::NodeList lines;
        std::vector<qint64> delays;
    } cases[] = {
        {"one line in the area",
         {ownNode("1", "JP"), ownNode("4", "US")},
         {2000, 4000, 8000, 16000, 30000, 30000}},
        {"two lines in the area",
         {ownNode("1", "JP"), ownNode("2", "JP")},
         {2000, 4000, 8000, 2000, 4000, 8000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue(c.lines);
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playConnected();
        run.advance(kPoll);
        run.recorder().clear();
        for (int i = 0; i < 8; ++i)
            run.engine().failNextConnect(vpn::failures::tunnelServiceStopped(QStringLiteral("STOPPED")));
        run.engine().emitFailure(vpn::failures::networkUnavailable());
        // The six delays of the first row add up to 90 s, so 100 s of virtual time covers them
        // all.
        run.advance(100s);
        std::vector<qint64> delays;
        // -1 means that no wait is open. A connecting entry with no reconnecting before it, such
        // as the first connect, is therefore not measured, and each wait yields one delay.
        qint64 since = -1;
        for (const auto& e : run.recorder().entries()) {
            if (e.what == QLatin1String("reconnecting"))
                since = e.atMs;
            else if (e.what == QLatin1String("connecting") && since >= 0) {
                delays.push_back(e.atMs - since);
                since = -1;
            }
        }
        // Later delays are cut off, but the minimum keeps resize from growing the list. Too few
        // delays then fail the comparison instead of being padded with zeros.
        delays.resize(std::min(delays.size(), c.delays.size()));
        EXPECT_EQ(delays, c.delays);
        for (const auto& profile : run.engine().connectedProfiles())
            EXPECT_NE(profile->serverId(), QStringLiteral("4")); // never another country
    }
}

// With automatic recovery off, leak protection decides the outcome. A refused hold stays in
// reconnecting with a warning and does not fall through to disconnected, which is the result when
// protection is off.
TEST_F(RecoveryTest, DecisionsWithoutAutomaticRecovery) {
    const struct {
        const char* name;
        bool protect;
        bool guardWorks;
        VpnStatus state;
        bool held;
        std::optional<QString> notice;
    } cases[] = {
        {"hold", true, true, VpnStatus::reconnecting, true, kHeldNotice},
        {"hold refused", true, false, VpnStatus::reconnecting, false, QStringLiteral("断网保护没有打开")},
        {"release", false, true, VpnStatus::disconnected, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        // The first argument is automatic recovery, the second leak protection.
        run.setPreferences(false, c.protect);
        run.engine().setGuardWorks(c.guardWorks);
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playConnected();
        run.advance(kPoll);
        run.engine().clearCalls();
        run.engine().emitFailure(vpn::failures::networkUnavailable());
        // A minute is far beyond the first 2 s backoff, so a retry that was wrongly scheduled
        // would show up in the checks below.
        run.advance(1min);
        EXPECT_EQ(run.state(), c.state);
        // The reported hold and the engine's actual one are checked separately, so a hold that is
        // announced but not in force fails the test.
        EXPECT_EQ(run.held(), c.held);
        EXPECT_EQ(run.engine().trafficHeld(), c.held);
        EXPECT_EQ(run.notice(), c.notice);
        // The watchdog is off: no samples, no reconnect.
        EXPECT_FALSE(run.engine().calls().contains(QStringLiteral("probeTunnel")));
        // The one profile is from the first connect; clearCalls emptied the call list but not this
        // one.
        EXPECT_EQ(run.engine().connectedProfiles().size(), 1);
    }
}

// The recovery still retries when the guard refuses, but the second half of the notice must change
// from protected to not switched on.
TEST_F(RecoveryTest, ARefusedHoldIsNotPromisedInTheRetryNotice) {
    h.engine().setGuardWorks(false);
    connectTo("1");
    tunnelFails();
    EXPECT_EQ(h.notice(), QStringLiteral("重连中 · 断网保护没有打开"));
    EXPECT_FALSE(h.held());
}

TEST_F(RecoveryTest, AUserDisconnectEndsTheRecoveryAtOnceAndANewTunnelIsWatchedAgain) {
    connectTo("1");
    tunnelFails();
    ASSERT_EQ(h.state(), VpnStatus::reconnecting);
    ASSERT_TRUE(h.engine().trafficHeld());
    // This leaves 1500 ms of the old 2 s backoff. If the disconnect did not cancel it, it would
    // fire during the 2 s advance at the end and make a third connect.
    h.advance(500ms);
    h.toggle(); // the user's disconnect during the backoff
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    EXPECT_FALSE(h.held());
    EXPECT_FALSE(h.engine().trafficHeld());
    // Connect again, and fail, before the old backoff would have ended: the
    // new failure is recovered at once.
    h.toggle();
    h.engine().playConnected();
    h.advance(kPoll);
    ASSERT_EQ(h.state(), VpnStatus::connected);
    tunnelFails();
    EXPECT_EQ(h.state(), VpnStatus::reconnecting);
    EXPECT_EQ(h.notice(), QStringLiteral("重连中 · 已保护"));
    h.advance(2s);
    EXPECT_EQ(connects(), 2); // the first connect and the new recovery's; the old one did nothing
}

// Here the disconnect comes when the backoff is over and the retry is waiting for a reply, so
// there is no timer left to cancel. The abandoned retry must neither block the next recovery nor
// act when its reply finally arrives.
TEST_F(RecoveryTest, ARecoveryStuckInItsDriveDoesNotSwallowTheNextTunnelsFailure) {
    connectTo("1");
    h.service().hang(Svc::kProfiles);
    tunnelFails();
    h.advance(2s); // the retry waits for its profile
    ASSERT_TRUE(h.service().hanging(Svc::kProfiles));
    h.toggle(); // the user's disconnect
    ASSERT_EQ(h.state(), VpnStatus::disconnected);
    h.toggle();
    h.engine().playConnected();
    h.advance(kPoll);
    ASSERT_EQ(h.state(), VpnStatus::connected);
    h.engine().clearCalls();
    tunnelFails();
    EXPECT_EQ(h.state(), VpnStatus::reconnecting);
    EXPECT_EQ(h.notice(), QStringLiteral("重连中 · 已保护"));
    EXPECT_TRUE(h.held());
    // The old request comes back and changes nothing of the new recovery.
    h.service().resume(Svc::kProfiles);
    h.settle();
    EXPECT_EQ(h.state(), VpnStatus::reconnecting);
    h.advance(2s);
    EXPECT_EQ(connects(), 1);
    h.engine().playConnected();
    h.advance(kPoll);
    EXPECT_EQ(h.state(), VpnStatus::connected);
}

// Protection is off when the connect starts and is switched on before the failure, so the
// preference must be applied as it stands at the failure. The third row fails before any tunnel
// was up: it holds without retrying, even though automatic recovery is on.
TEST_F(RecoveryTest, ProtectionSwitchedOnWhileConnectedGuardsTheNextFailure) {
    const struct {
        const char* name;
        bool autoRecover;
        bool connected; // the failure comes after the handshake, else instead of it
        QString notice;
    } cases[] = {
        {"a recovery that retries", true, true, QStringLiteral("重连中 · 已保护")},
        {"a recovery that holds", false, true, kHeldNotice},
        {"a connect that times out", true, false, kHeldNotice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        run.setPreferences(c.autoRecover, false);
        run.select(QStringLiteral("1"));
        run.toggle();
        if (c.connected) {
            run.engine().playConnected();
            run.advance(kPoll);
            ASSERT_EQ(run.state(), VpnStatus::connected);
        }
        run.setPreferences(c.autoRecover, true);
        if (c.connected)
            run.engine().emitFailure(vpn::failures::networkUnavailable());
        else
            run.engine().playHandshakeTimeout();
        run.advance(kPoll);
        EXPECT_EQ(run.notice(), c.notice);
        EXPECT_TRUE(run.held());
        EXPECT_TRUE(run.engine().trafficHeld());
    }
}

// The retry asks for a new lease and gets 40303, which maps to quotaExhausted. Unlike a stopped
// tunnel service, this ends in error without another backoff, and the lease is released once,
// under the session that took it.
TEST_F(RecoveryTest, ATerminalFailureOfARetryEndsTheChainAndReturnsTheLease) {
    h.setCatalogue({leasedLine("w7", "JP")});
    connectTo("w7");
    h.service().failService(Svc::kLease, 40303);
    tunnelFails();
    h.advance(2s);
    EXPECT_EQ(h.state(), VpnStatus::error);
    EXPECT_EQ(h.failure()->code(), FailureCode::quotaExhausted);
    const auto releases = h.service().callsTo(Svc::kRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].session, testSession());
    // Two minutes exceed the 30 s cap on the backoff, so a chain still alive would have asked for
    // a third lease.
    h.advance(2min);
    EXPECT_EQ(h.service().count(Svc::kLease), 2); // the first connect and the one retry
    EXPECT_FALSE(h.engine().calls().contains(QStringLiteral("probeTunnel")));
}

TEST_F(RecoveryTest, WhileTrafficIsHeldAFailedLineIsTornDownByHoldingAgain) {
    h.setCatalogue({ownNode("1", "JP"), ownNode("2", "JP")});
    connectTo("1");
    tunnelFails();
    h.advance(2s);
    ASSERT_EQ(connects(), 1);
    h.engine().playHandshakeTimeout(); // the retry times out; line 2 replaces it
    h.advance(kPoll);
    EXPECT_EQ(connects(), 2);
    EXPECT_FALSE(h.engine().calls().contains(QStringLiteral("disconnect")));
    EXPECT_TRUE(h.engine().trafficHeld());
    EXPECT_TRUE(h.held());
}

TEST_F(RecoveryTest, ASwitchGoesOnlyToALineAConnectCanOpen) {
    // The name is chosen to sort first, so a choice by name alone would pick this line. Without a
    // port it must be passed over.
    auto portless = ownNode("3", "JP", QStringLiteral("A first by name"));
    portless.port.reset();
    h.setCatalogue({ownNode("1", "JP"), portless, egressLine("e9", "JP")});
    connectTo("1");
    // These fail the retries after 2, 4 and 8 s. The connect after the switch has no failure
    // queued, and the extra second in the advance below leaves it time to start.
    for (int i = 0; i < 3; ++i)
        h.engine().failNextConnect(vpn::failures::tunnelServiceStopped(QStringLiteral("STOPPED")));
    tunnelFails();
    h.advance(2s + 4s + 8s + 1s);
    EXPECT_EQ(h.selected(), QStringLiteral("e9"));
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("connect(e9)")));
}

// A missing line is not terminal: the chain goes on to its 4 s backoff. Even then the selection
// must stay at 1 and not jump to the only line left, which is in another area.
TEST_F(RecoveryTest, ARetryWithoutALineKeepsTheUsersSelection) {
    connectTo("1");
    h.setCatalogue({ownNode("2", "SG")}); // the selected line has left the catalogue
    tunnelFails();
    h.advance(2s); // the retry finds no line 1: NO_LINE
    EXPECT_EQ(h.failure()->code(), FailureCode::noLine);
    h.advance(4s); // the next retry knows no current line
    EXPECT_EQ(h.selected(), QStringLiteral("1"));
}

// Sign-out is tried from two states: a leased tunnel that is up, and a tunnel that failed and left
// traffic held with automatic recovery off.
TEST_F(RecoveryTest, AResetWhileUpDisconnectsAndReturnsTheLeaseAndLiftsAHold) {
    h.setCatalogue({leasedLine("w7", "JP")});
    connectTo("w7");
    h.signOut();
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("disconnect")));
    const auto releases = h.service().callsTo(Svc::kRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].session, testSession());
    EXPECT_EQ(h.state(), VpnStatus::disconnected);

    ControllerHarness held;
    held.setCatalogue({ownNode("1", "JP")});
    held.setPreferences(false, true);
    held.select(QStringLiteral("1"));
    held.toggle();
    held.engine().playConnected();
    held.advance(kPoll);
    held.engine().emitFailure(vpn::failures::networkUnavailable());
    ASSERT_TRUE(held.engine().trafficHeld());
    held.engine().clearCalls();
    held.signOut();
    // Nothing on a signed-out screen could release it.
    EXPECT_FALSE(held.engine().trafficHeld());
    EXPECT_TRUE(held.engine().calls().contains(QStringLiteral("releaseTraffic")));
    EXPECT_FALSE(held.held());
}

// The retry at 2 s takes a second lease and its connect fails, so sign-out falls in the following
// 4 s backoff. No release may come before that, and exactly one after it. With both call lists
// emptied, five quiet minutes then show that no timer survived.
TEST_F(RecoveryTest, SignOutDuringABackoffStopsEverythingAndReturnsTheLeaseOfThatLogin) {
    h.setCatalogue({leasedLine("w7", "JP")});
    connectTo("w7");
    h.engine().failNextConnect(vpn::failures::tunnelServiceStopped(QStringLiteral("STOPPED")));
    tunnelFails();
    h.advance(2s + kPoll); // the retry leases again and fails; the next backoff starts
    ASSERT_EQ(h.state(), VpnStatus::reconnecting);
    ASSERT_EQ(h.service().count(Svc::kRelease), 0); // a recovery keeps its lease
    h.signOut();
    const auto releases = h.service().callsTo(Svc::kRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].session, testSession());
    h.engine().clearCalls();
    h.service().clearCalls();
    h.advance(5min);
    EXPECT_TRUE(h.engine().calls().isEmpty());
    EXPECT_TRUE(h.service().calls().empty());
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
}
