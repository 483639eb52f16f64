// The connect road from the user's tap to a line handed over for opening:
// the three families, the checks before a profile is asked for, automatic
// choice, the failure step, and changes of the selection or the account at
// every wait.

#include "core/json/json.h"
#include "features/connection/controller/connection_providers.h"
#include "features/session/state/session_controller.h"
#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

#include <string>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using vpn::FailureCode;
using vpn::VpnStatus;
using vpn::test::FakeVpnEngine;
using Svc = FakeConnectService;

namespace {

// Gives a test its own harness with two own nodes and a leased line in JP and an egress line in
// HK. No line is selected at first, so a test that taps without select() exercises the automatic
// choice. Tests that run a table build one harness per row instead, so that the state, recorded
// calls and held waits of one row cannot reach the next.
struct RoadTest : ::testing::Test {
    ControllerHarness h;

    void SetUp() override {
        h.setCatalogue(
            {ownNode("1", "JP"), ownNode("2", "JP"), leasedLine("w7", "JP"), egressLine("e5", "HK")});
    }

    // Lets the engine confirm the handshake the controller is waiting for.
    void confirmHandshake() {
        // The order matters: the engine has to be up before the clock moves, because the
        // controller notices the handshake when virtual time passes its poll. Without the advance
        // the state would still be connecting.
        h.engine().playConnected();
        h.advance(kPoll);
    }

    // A negative index reads the newest report, otherwise index counts from the oldest. An index
    // past the end, a missing key or a value that is not a string throws, which fails the test.
    QString reportField(const char* key, int index = -1) {
        const auto reports = h.service().callsTo(Svc::kDiagnostics);
        // Kept in a local because the body below is a reference into this list.
        if (reports.empty())
            return QStringLiteral("<no report>");
        // Both branches yield an element of reports, so nothing is copied and the reference holds
        // until the return.
        const auto& body = (index < 0 ? reports.back() : reports.at(std::size_t(index))).body;
        return json::toQString(body.at(key).get<std::string>());
    }
};

} // namespace

TEST_F(RoadTest, EachFamilyEndsConnected) {
    // The paths are the whole expected traffic in order, so an extra request, such as a report or
    // a lease release, fails the row as much as a missing one. The egress line has no handshake to
    // wait for and is connected when toggle() returns.
    const struct {
        const char* line;
        QStringList paths;
        bool handshake;
    } cases[] = {
        {"1", {Svc::kWgKey, Svc::kProfiles}, true},
        {"w7", {Svc::kLease}, true},
        {"e5", {Svc::kEgress}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP"), leasedLine("w7", "JP"), egressLine("e5", "HK")});
        run.select(QString::fromLatin1(c.line));
        // The returned flag turns true when this tap's work has ended, which is later than the
        // return of toggle() if the road has to wait.
        const auto done = run.toggle();
        // For "1" and "w7" the tap stops in connecting with its flag still false; the engine's
        // confirmation and one poll finish it. For "e5" this step is skipped and the checks below
        // hold at once.
        if (c.handshake) {
            EXPECT_EQ(run.state(), VpnStatus::connecting);
            EXPECT_FALSE(*done);
            run.engine().playConnected();
            run.advance(kPoll);
        }
        EXPECT_TRUE(*done);
        EXPECT_EQ(run.state(), VpnStatus::connected);
        EXPECT_EQ(run.service().paths(), c.paths);
        for (const auto& call : run.service().calls())
            EXPECT_EQ(call.session, testSession()) << call.path.toStdString();
        // The policy has to reach the engine before any other call, so this looks at the first
        // call and not just at whether it occurred.
        EXPECT_EQ(run.engine().calls().first(), QStringLiteral("applyPolicy(true)"));
        // Counts the profiles handed over, so a road that opened its line twice would fail even
        // though it ends connected.
        EXPECT_EQ(run.engine().connectedProfiles().size(), 1);
        EXPECT_EQ(run.failure(), std::nullopt);
    }
}

TEST_F(RoadTest, OwnNodeAsksForTheKeyOfThisDeviceAndReturnsALeaseFirst) {
    h.select(QStringLiteral("w7"));
    h.toggle();
    confirmHandshake();
    ASSERT_EQ(h.state(), VpnStatus::connected);
    // Back to disconnected, then an own node: the lease goes before the profile.
    h.toggle();
    // The disconnect itself returns the lease, before another line is chosen.
    EXPECT_EQ(h.service().count(Svc::kRelease), 1);
    // Leaves just the own node's requests in the record. A second release sent by the next connect
    // would then show up in the paths compared below.
    h.service().clearCalls();
    h.select(QStringLiteral("1"));
    h.toggle();
    confirmHandshake();
    EXPECT_EQ(h.service().paths(), (QStringList{Svc::kWgKey, Svc::kProfiles}));
    // The key is asked for by account and device together, here account A1000001 on device dev-1.
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("publicKey(A1000001:dev-1)")));
}

TEST_F(RoadTest, TapsWhileBusyDisconnectAndTheRunningAttemptEndsSilently) {
    h.select(QStringLiteral("1"));
    // Stops the attempt at its first engine wait, so that the second tap meets it in connecting.
    h.engine().holdGate(FakeVpnEngine::Call::prepare);
    const auto first = h.toggle();
    ASSERT_EQ(h.state(), VpnStatus::connecting);
    const auto second = h.toggle(); // the user's disconnect
    // The disconnect finishes although the first attempt is still stuck at the gate; it must not
    // wait for the attempt it replaces.
    EXPECT_TRUE(*second);
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    // The old attempt now wakes up in a state it no longer owns. It has to end without changing
    // the status, publishing a failure or asking for a profile, which the checks below cover one
    // by one.
    h.engine().openGate(FakeVpnEngine::Call::prepare);
    h.settle();
    EXPECT_TRUE(*first);
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    EXPECT_EQ(h.failure(), std::nullopt);
    EXPECT_EQ(h.service().count(Svc::kProfiles), 0);

    // A tap while disconnecting does nothing.
    h.engine().holdGate(FakeVpnEngine::Call::disconnect);
    // An egress line reaches connected without a handshake, so one tap connects and the next one
    // stops at the held disconnect.
    h.select(QStringLiteral("e5"));
    h.toggle();
    ASSERT_EQ(h.state(), VpnStatus::connected);
    h.toggle();
    ASSERT_EQ(h.state(), VpnStatus::disconnecting);
    // Empties the record so that whatever it holds afterwards comes from the tap made while
    // disconnecting.
    h.engine().clearCalls();
    EXPECT_TRUE(*h.toggle());
    EXPECT_TRUE(h.engine().calls().isEmpty());
    h.engine().openGate(FakeVpnEngine::Call::disconnect);
    h.settle();
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
}

TEST_F(RoadTest, ChecksBeforeAnyProfileIsAskedFor) {
    const struct {
        const char* name;
        // Runs after the default catalogue of two usable JP nodes is set, so a row changes just
        // what it needs and may replace the catalogue.
        std::function<void(ControllerHarness&)> arrange;
        FailureCode code;
        const char* message;
    } cases[] = {
        {"signed out", [](ControllerHarness& run) { run.signOut(); }, FailureCode::authRequired,
         "请先登录账户"},
        {"protocol other than automatic or WireGuard",
         [](ControllerHarness& run) { run.setProtocol(ProtocolPreference::trojan); },
         FailureCode::protocolUnsupported, "当前版本支持 WireGuard，请在连接设置中选择自动或 WireGuard"},
        {"no WireGuard line", [](ControllerHarness& run) { run.setCatalogue({egressLine("e5")}); },
         FailureCode::engineUnavailable, "请先选择一条出口线路"},
        {"selected line missing", [](ControllerHarness& run) { run.select(QStringLiteral("9")); },
         FailureCode::noLine, "暂时没有可用线路，请稍后刷新再试"},
        {"selected line without host",
         [](ControllerHarness& run) {
             // Node 2 stays usable here, yet the attempt fails: a line the user selected is not
             // silently swapped for another one.
             auto line = ownNode("1");
             line.host.reset();
             run.setCatalogue({line, ownNode("2")});
             run.select(QStringLiteral("1"));
         },
         FailureCode::noLine, "暂时没有可用线路，请稍后刷新再试"},
        {"selected line without WireGuard, blocked without a plan",
         [](ControllerHarness& run) {
             // Two reasons apply at once, a line without WireGuard and an account without a plan.
             // The plan is the one to be shown, not the noLine of the row above.
             auto line = ownNode("1");
             line.protocols = {QStringLiteral("TROJAN")};
             run.setCatalogue({line, ownNode("2")});
             run.select(QStringLiteral("1"));
             run.setBlockedReason(QStringLiteral("NO_PLAN"));
         },
         FailureCode::noPlan, "没有可用套餐，请先购买或兑换套餐"},
        {"automatic, nothing probe-able and no egress line",
         [](ControllerHarness& run) {
             // Nothing is selected, so the choice is automatic. The one node has no port to probe
             // and the catalogue has no egress line to fall back on.
             auto line = ownNode("1");
             line.port.reset();
             run.setCatalogue({line});
         },
         FailureCode::noLine, "暂时没有可用线路，请稍后刷新再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP"), ownNode("2", "JP")});
        c.arrange(run);
        // These checks need no answer from outside, so the tap has ended by the time toggle()
        // returns.
        EXPECT_TRUE(*run.toggle());
        EXPECT_EQ(run.state(), VpnStatus::error);
        ASSERT_TRUE(run.failure());
        EXPECT_EQ(run.failure()->code(), c.code);
        EXPECT_EQ(run.failure()->message(), QString::fromUtf8(c.message));
        // Together with the count below this shows that a failed check stops the road early: the
        // engine is not prepared and no profile is requested.
        EXPECT_FALSE(run.engine().calls().contains(QStringLiteral("prepare")));
        EXPECT_EQ(run.service().count(Svc::kProfiles), 0);
    }
}

TEST_F(RoadTest, ServiceAndTransportFailuresArePublishedAndReported) {
    const struct {
        // Scripts the service before the tap, because the fake answers during toggle().
        std::function<void(Svc&)> script;
        FailureCode code;
        // The error code expected in the diagnostics report, or null where no report may be sent.
        // Failures with a service code are reported as that number, for example 40301 as
        // HTTP_40301, while an answer without a usable profile is reported as NODE_UNAVAILABLE.
        // The timeout expects none.
        const char* reported;
    } cases[] = {
        {[](Svc& s) { s.failService(Svc::kProfiles, 40301); }, FailureCode::noPlan, "HTTP_40301"},
        {[](Svc& s) { s.failService(Svc::kProfiles, 40902, {}); }, FailureCode::deviceLimit, "HTTP_40902"},
        {[](Svc& s) { s.failService(Svc::kWgKey, 40103); }, FailureCode::authRequired, "HTTP_40103"},
        {[](Svc& s) { s.failTransport(Svc::kProfiles, TransportError::Kind::ReceiveTimeout); },
         FailureCode::connectTimeout, nullptr},
        {[](Svc& s) { s.answer(Svc::kProfiles, json::Json::object()); }, FailureCode::nodeUnavailable,
         "NODE_UNAVAILABLE"},
    };
    for (const auto& c : cases) {
        // The failure code names the row, since this table has no name column.
        SCOPED_TRACE(vpn::failureCodeText(c.code).toStdString());
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        run.select(QStringLiteral("1"));
        c.script(run.service());
        EXPECT_TRUE(*run.toggle());
        EXPECT_EQ(run.state(), VpnStatus::error);
        ASSERT_TRUE(run.failure());
        EXPECT_EQ(run.failure()->code(), c.code);
        const auto reports = run.service().callsTo(Svc::kDiagnostics);
        // Has to come before the checks of the report: with a null there is nothing to compare,
        // and reports[0] would not exist.
        if (!c.reported) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        // An assertion and not an expectation, because the lines below index the list.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].body.at("error_code"), c.reported);
        EXPECT_EQ(reports[0].body.at("stage"), "connect");
        EXPECT_EQ(reports[0].session, testSession());
    }
}

TEST_F(RoadTest, AutomaticChoiceTakesTheFastestProbedLineOrThePreferredEgressLine) {
    h.engine().setProbeAnswer([](const QString& host, int) -> std::optional<qint64> {
        return host.startsWith(QLatin1String("n2")) ? 40 : 90;
    });
    h.toggle();
    confirmHandshake();
    EXPECT_EQ(h.state(), VpnStatus::connected);
    EXPECT_TRUE(h.engine().calls().contains(QStringLiteral("connect(2)")));
    EXPECT_EQ(h.selected(), QStringLiteral("2")); // a committed line is pinned

    ControllerHarness egress;
    // The own node without a host cannot be probed, but it has to be there: a catalogue of egress
    // lines alone, with nothing selected, ends in engineUnavailable, as the table of checks shows.
    // With it the choice falls to e5, listed ahead of e6.
    auto hostless = ownNode("1");
    hostless.host.reset();
    egress.setCatalogue({hostless, egressLine("e5"), egressLine("e6")});
    egress.toggle();
    EXPECT_EQ(egress.state(), VpnStatus::connected);
    EXPECT_TRUE(egress.engine().calls().contains(QStringLiteral("connect(e5)")));
}

TEST_F(RoadTest, ASelectedEgressLineSkipsTheWireGuardChecks) {
    // Without a selected egress line, this protocol would end in protocolUnsupported and this
    // catalogue in engineUnavailable. The selection has to get past both.
    h.setProtocol(ProtocolPreference::trojan);
    h.setCatalogue({egressLine("e5")});
    h.select(QStringLiteral("e5"));
    h.toggle();
    EXPECT_EQ(h.state(), VpnStatus::connected);
    EXPECT_EQ(h.failure(), std::nullopt);
}

TEST_F(RoadTest, EgressNoticeOfTheProfileIsShown) {
    // Set before the tap, because the profile that carries the notice is answered during toggle().
    h.service().setEgressNotice(QStringLiteral("香港 · 高速"));
    h.select(QStringLiteral("e5"));
    h.toggle();
    EXPECT_EQ(h.notice(), QStringLiteral("香港 · 高速"));
}

// Each wait of the road, held until the test changes something.
struct Wait {
    const char* name;
    std::function<void(ControllerHarness&)> hold;
    std::function<void(ControllerHarness&)> release;
    // The line whose family passes through this wait. With a line of another family the attempt
    // would not stop there.
    const char* line;
};

// The first four rows follow the road of an own node in order; the last two are the single
// requests of the leased and the egress family. The RoadChanges tests run through this table, so a
// new wait added here is covered by all three of them.
const Wait kWaits[] = {
    {"prepare", [](ControllerHarness& r) { r.engine().holdGate(FakeVpnEngine::Call::prepare); },
     [](ControllerHarness& r) { r.engine().openGate(FakeVpnEngine::Call::prepare); }, "1"},
    {"public key", [](ControllerHarness& r) { r.engine().holdGate(FakeVpnEngine::Call::publicKey); },
     [](ControllerHarness& r) { r.engine().openGate(FakeVpnEngine::Call::publicKey); }, "1"},
    {"key upload", [](ControllerHarness& r) { r.service().hang(Svc::kWgKey); },
     [](ControllerHarness& r) { r.service().resume(Svc::kWgKey); }, "1"},
    {"profile", [](ControllerHarness& r) { r.service().hang(Svc::kProfiles); },
     [](ControllerHarness& r) { r.service().resume(Svc::kProfiles); }, "1"},
    {"lease", [](ControllerHarness& r) { r.service().hang(Svc::kLease); },
     [](ControllerHarness& r) { r.service().resume(Svc::kLease); }, "w7"},
    {"egress profile", [](ControllerHarness& r) { r.service().hang(Svc::kEgress); },
     [](ControllerHarness& r) { r.service().resume(Svc::kEgress); }, "e5"},
};

// Starts a connect of the wait's line that stops at the wait.
std::shared_ptr<bool> connectUntil(ControllerHarness& run, const Wait& wait) {
    run.setCatalogue(
        {ownNode("1", "JP"), ownNode("2", "JP"), leasedLine("w7", "JP"), egressLine("e5", "HK")});
    run.select(QString::fromLatin1(wait.line));
    // Must come before the tap: the fakes answer at once, so a wait held later would already have
    // been passed.
    wait.hold(run);
    return run.toggle();
}

TEST(RoadChanges, AnotherAccountAtAnyWaitFailsTheAttempt) {
    for (const auto& wait : kWaits) {
        SCOPED_TRACE(wait.name);
        ControllerHarness run;
        const auto done = connectUntil(run, wait);
        // Makes sure the attempt really stands at the wait. Otherwise the change below would hit a
        // finished connect and prove nothing about waiting.
        ASSERT_FALSE(*done);
        // The account number stays the same and just the device differs, dev-2 for dev-1. That is
        // enough to make it another login for the running attempt.
        run.signIn(testSession(QStringLiteral("A1000001"), QStringLiteral("dev-2")));
        wait.release(run);
        run.settle();
        EXPECT_TRUE(*done);
        EXPECT_EQ(run.state(), VpnStatus::error);
        ASSERT_TRUE(run.failure());
        EXPECT_EQ(run.failure()->code(), FailureCode::nodeUnavailable);
        EXPECT_EQ(run.failure()->message(), QStringLiteral("连接选择或账户已变化"));
        // Whatever was answered after the change must not lead to opening the line the old login
        // asked for.
        EXPECT_FALSE(
            run.engine().calls().contains(QStringLiteral("connect(") + wait.line + QStringLiteral(")")));
        // Reported, if at all, for the login the attempt belonged to, which is gone.
        EXPECT_EQ(run.service().count(Svc::kDiagnostics), 0);
    }
}

TEST(RoadChanges, AnotherSelectionAtAnyWaitEndsWithSelectionChanged) {
    for (const auto& wait : kWaits) {
        // With leak protection a changed selection holds the traffic, without it the tunnel is
        // taken down, so each wait is tried both ways.
        for (const bool protect : {true, false}) {
            SCOPED_TRACE(std::string(wait.name) + (protect ? " protected" : ""));
            ControllerHarness run;
            run.setCatalogue(
                {ownNode("1", "JP"), ownNode("2", "JP"), leasedLine("w7", "JP"), egressLine("e5")});
            run.setPreferences(true, protect);
            run.select(QString::fromLatin1(wait.line));
            wait.hold(run);
            const auto done = run.toggle();
            run.select(QStringLiteral("2"));
            EXPECT_EQ(run.state(), VpnStatus::error);
            EXPECT_EQ(run.failure()->code(), FailureCode::selectionChanged);
            EXPECT_EQ(run.engine().calls().contains(QStringLiteral("holdTraffic")), protect);
            EXPECT_EQ(run.engine().calls().contains(QStringLiteral("disconnect")), !protect);
            wait.release(run);
            run.settle();
            EXPECT_TRUE(*done);
            EXPECT_EQ(run.failure()->code(), FailureCode::selectionChanged); // nothing later published
            // The new selection is not connected on its own either; that takes another tap.
            EXPECT_EQ(run.engine().connectedProfiles().size(), 0);
        }
    }
}

TEST(RoadChanges, SignOutAtAnyWaitPublishesNothing) {
    for (const auto& wait : kWaits) {
        SCOPED_TRACE(wait.name);
        ControllerHarness run;
        const auto done = connectUntil(run, wait);
        // Drops what the connect itself published, so the texts checked below come from the
        // sign-out or from the late end of the attempt.
        run.recorder().clear();
        run.signOut();
        wait.release(run);
        run.settle();
        EXPECT_TRUE(*done);
        EXPECT_EQ(run.state(), VpnStatus::disconnected);
        EXPECT_EQ(run.failure(), std::nullopt);
        // A forgotten selection is neither SELECTION_CHANGED nor a reason to hold traffic.
        EXPECT_FALSE(run.recorder().texts().contains(QStringLiteral("failure SELECTION_CHANGED")));
        // The opposite of a changed selection under protection, where holding is required: after a
        // sign-out no held traffic may be left behind.
        EXPECT_FALSE(run.engine().calls().contains(QStringLiteral("holdTraffic")));
        EXPECT_EQ(run.engine().connectedProfiles().size(), 0);
    }
}

TEST_F(RoadTest, RefusedRightsEndInErrorSoThatTheFailureIsShown) {
    h.select(QStringLiteral("1"));
    h.engine().setPrepare(FakeVpnEngine::PrepareOutcome::noAdministrator);
    h.toggle();
    EXPECT_EQ(h.state(), VpnStatus::error);
    EXPECT_EQ(h.failure()->code(), FailureCode::permissionDenied);
    EXPECT_EQ(h.failure()->message(), QStringLiteral("未获得连接权限"));
    // The report names the step that failed, here prepare, where a refused request of the service
    // is reported with the stage connect.
    EXPECT_EQ(reportField("stage"), QStringLiteral("prepare"));
    // A second tap tries again and clears the failure first.
    h.engine().setPrepare(FakeVpnEngine::PrepareOutcome::ready);
    h.toggle();
    EXPECT_EQ(h.failure(), std::nullopt);
    // Still connecting because nobody confirms the handshake here; what counts is that a tap in
    // the error state starts a new attempt.
    EXPECT_EQ(h.state(), VpnStatus::connecting);
}

TEST_F(RoadTest, AnUnconfirmedDisconnectIsRetriedByTheNextTap) {
    h.select(QStringLiteral("e5"));
    h.toggle();
    ASSERT_EQ(h.state(), VpnStatus::connected);
    // Fails a single disconnect, so the retry below goes through without further setup.
    h.engine().failNextDisconnect(std::make_exception_ptr(vpn::failures::disconnectFailed()));
    h.toggle();
    EXPECT_EQ(h.state(), VpnStatus::error);
    EXPECT_EQ(h.failure()->message(), QStringLiteral("断开未获确认，请重试"));
    h.engine().clearCalls();
    h.toggle();
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
    // The state is error, as after a failed connect, but this tap must finish the disconnect and
    // not start a connect. The exact list shows it: traffic is released first, then the tunnel is
    // taken down, and nothing is prepared.
    EXPECT_EQ(h.engine().calls(),
              (QStringList{QStringLiteral("releaseTraffic"), QStringLiteral("disconnect")}));
}

TEST_F(RoadTest, ALeaseAnsweredAfterTheUserLeftIsReturnedAtOnce) {
    h.select(QStringLiteral("w7"));
    h.service().hang(Svc::kLease);
    h.toggle();
    h.toggle(); // the user's disconnect while the lease is in flight
    ASSERT_EQ(h.state(), VpnStatus::disconnected);
    // There is nothing to return yet, as the service has not answered. The release can come just
    // from the abandoned attempt itself, once it learns which lease it got.
    EXPECT_EQ(h.service().count(Svc::kRelease), 0);
    h.service().resume(Svc::kLease);
    h.settle();
    const auto releases = h.service().callsTo(Svc::kRelease);
    ASSERT_EQ(releases.size(), 1u);
    // The lease goes back under the login that took it.
    EXPECT_EQ(releases[0].session, testSession());
    EXPECT_EQ(h.state(), VpnStatus::disconnected);
}
