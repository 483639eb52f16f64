// Opening a line: the handshake watch, the same-area replacement after a
// handshake time-out, and the fallback over the first probe-able lines.

#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using vpn::FailureCode;
using vpn::VpnStatus;
using Svc = FakeConnectService;

namespace {

// Takes the line by value and returns the changed copy, so it can wrap a builder call inside a
// catalogue list. The names matter because the notices quote them.
nodes::NodeItem named(nodes::NodeItem line, const char* name) {
    line.name = QString::fromUtf8(name);
    return line;
}

struct OpeningTest : ::testing::Test {
    ControllerHarness h;

    void SetUp() override {
        h.setCatalogue({named(ownNode("1", "JP"), "Tokyo A"), named(ownNode("2", "JP"), "Tokyo B"),
                        named(ownNode("3", "JP"), "Tokyo C"), named(ownNode("4", "US"), "Los Angeles")});
        h.select(QStringLiteral("1"));
    }

    // The controller learns of the engine's answer by polling, so the clock has to move one poll
    // before the outcome shows.
    void timeOut() {
        h.engine().playHandshakeTimeout();
        h.advance(kPoll);
    }
    void confirm() {
        h.engine().playConnected();
        h.advance(kPoll);
    }
    // Filters the engine's call log by prefix, so a "disconnect" entry does not count as a try.
    // The cast is there because the harness hands out its engine only through a non-const
    // accessor; the log is just read.
    QStringList connects() const {
        QStringList out;
        for (const auto& call : const_cast<ControllerHarness&>(h).engine().calls())
            if (call.startsWith(QLatin1String("connect(")))
                out.append(call);
        return out;
    }
};

} // namespace

// The replacement belongs to the same attempt: the state stays connecting and no failure is
// published between the tries, only a notice naming the next line. Once that line is up, the
// selection moves to it as well.
TEST_F(OpeningTest, AHandshakeTimeOutMovesToAnotherLineOfTheSameArea) {
    // The result is read only after the second line is confirmed, which shows that one toggle
    // covers both tries.
    const auto done = h.toggle();
    timeOut();
    EXPECT_EQ(h.state(), VpnStatus::connecting);
    EXPECT_EQ(h.notice(), QStringLiteral("这条线路握手超时，正在换同一地区的Tokyo B"));
    EXPECT_EQ(h.failure(), std::nullopt);
    // The failed line is reported as a handshake failure before it is left.
    const auto reports = h.service().callsTo(Svc::kDiagnostics);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].body.at("stage"), "handshake");
    EXPECT_EQ(reports[0].body.at("error_code"), "HANDSHAKE_TIMEOUT");
    confirm();
    EXPECT_TRUE(*done);
    EXPECT_EQ(h.state(), VpnStatus::connected);
    EXPECT_EQ(connects(), (QStringList{QStringLiteral("connect(1)"), QStringLiteral("connect(2)")}));
    EXPECT_EQ(h.notice(), QStringLiteral("已改连 Tokyo B"));
    EXPECT_EQ(h.selected(), QStringLiteral("2"));
    EXPECT_EQ(h.failure(), std::nullopt);
}

TEST_F(OpeningTest, AtMostThreeTriesThenTheTimeOutIsPublished) {
    h.toggle();
    timeOut();
    timeOut();
    EXPECT_EQ(h.state(), VpnStatus::connecting);
    timeOut();
    EXPECT_EQ(connects().size(), 3);
    EXPECT_EQ(h.state(), VpnStatus::error);
    ASSERT_TRUE(h.failure());
    EXPECT_EQ(h.failure()->code(), FailureCode::handshakeTimeout);
    EXPECT_FALSE(connects().contains(QStringLiteral("connect(4)"))); // never across areas
}

// The engine stays silent here, so the failure comes from the controller's own watch. With a
// single line in the catalogue, no replacement can follow and hide the moment it runs out.
TEST_F(OpeningTest, TheControllerGivesUpAfterThirtyTwoSecondsWithoutAnAnswer) {
    h.setCatalogue({ownNode("1", "JP")});
    h.toggle();
    h.advance(std::chrono::seconds(31));
    EXPECT_EQ(h.state(), VpnStatus::connecting);
    h.advance(std::chrono::seconds(2));
    EXPECT_EQ(h.state(), VpnStatus::error);
    EXPECT_EQ(h.failure()->code(), FailureCode::handshakeTimeout);
    EXPECT_EQ(h.failure()->message(), QStringLiteral("线路握手超时，请重试或更换线路"));
    const qint64 at = h.recorder().firstAt(QStringLiteral("failure HANDSHAKE_TIMEOUT"));
    // The watch is checked on polls, so the failure appears on the first poll at or after 32
    // seconds, which is less than one poll late.
    EXPECT_GE(at, 32'000);
    EXPECT_LT(at, 32'000 + kPoll.count());
}

// Both events are played before the clock moves, so a single poll finds them together. If the
// connected status were taken first, a tunnel that has already failed would be shown as up.
TEST_F(OpeningTest, AFailureBeatsAConnectedStatusOfTheSamePoll) {
    h.toggle();
    h.engine().playConnected();
    h.engine().emitFailure(vpn::failures::connectFailed());
    h.advance(kPoll);
    EXPECT_EQ(h.state(), VpnStatus::error);
    EXPECT_EQ(h.failure()->code(), FailureCode::connectFailed);
    EXPECT_EQ(connects().size(), 1); // no replacement for anything but a time-out
}

TEST_F(OpeningTest, OnlyLinesTheRoadCanOpenReplaceATimedOutLine) {
    auto unavailable = ownNode("2", "JP");
    unavailable.available = false;
    auto portless = ownNode("3", "JP");
    portless.port.reset();
    auto trojan = ownNode("5", "JP");
    trojan.protocols = {QStringLiteral("TROJAN")};
    const struct {
        const char* name;
        nodes::NodeList others;
    } cases[] = {
        {"egress line of the same country", {egressLine("e9", "JP")}},
        {"unavailable, portless or without WireGuard", {unavailable, portless, trojan}},
        {"country ZZ", {ownNode("6", "ZZ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        nodes::NodeList lines{ownNode("1", QString::fromLatin1(c.name).contains("ZZ") ? "ZZ" : "JP")};
        lines.insert(lines.end(), c.others.begin(), c.others.end());
        run.setCatalogue(lines);
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playHandshakeTimeout();
        run.advance(kPoll);
        EXPECT_EQ(run.state(), VpnStatus::error);
        EXPECT_EQ(run.failure()->code(), FailureCode::handshakeTimeout);
        EXPECT_EQ(run.engine().connectedProfiles().size(), 1);
    }
}

// The notice has to match the guard: with protection on it tells the user how to get the local
// network back, with protection off there is nothing to release and no notice.
TEST_F(OpeningTest, APublishedTimeOutSaysWhetherTrafficIsHeld) {
    for (const bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "protection on" : "protection off");
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        run.setPreferences(true, protect);
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playHandshakeTimeout(); // the engine holds traffic itself when protecting
        run.advance(kPoll);
        EXPECT_EQ(run.state(), VpnStatus::error);
        EXPECT_EQ(run.held(), protect);
        EXPECT_EQ(run.engine().trafficHeld(), protect);
        EXPECT_EQ(run.notice(), protect ? std::optional<QString>(QStringLiteral(
                                              "已保护。流量已拦住，点「断开」才会恢复本地网络。"))
                                        : std::nullopt);
        // The user's disconnect lets the traffic through again.
        run.disconnect();
        EXPECT_FALSE(run.engine().trafficHeld());
        EXPECT_FALSE(run.held());
    }
}

// A retry starts under the hold of the first time-out. If it fails before a tunnel comes up, the
// hold and its flag stay; if it connects, both go.
TEST_F(OpeningTest, ARetryAfterAHoldSaysHeldAsLongAsTheGuardHolds) {
    using vpn::test::FakeVpnEngine;
    const struct {
        const char* name;
        std::function<void(ControllerHarness&)> script;
        std::optional<FailureCode> failure; // none: the retry connects
    } cases[] = {
        {"tier refusal", [](ControllerHarness& r) { r.service().failService(Svc::kProfiles, 40302); },
         FailureCode::tier},
        {"quota used up", [](ControllerHarness& r) { r.service().failService(Svc::kProfiles, 40303); },
         FailureCode::quotaExhausted},
        {"service fault", [](ControllerHarness& r) { r.service().failService(Svc::kProfiles, 50001); },
         FailureCode::requestFailed},
        {"rights refused",
         [](ControllerHarness& r) { r.engine().setPrepare(FakeVpnEngine::PrepareOutcome::noAdministrator); },
         FailureCode::permissionDenied},
        {"connects", [](ControllerHarness&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        run.select(QStringLiteral("1"));
        run.toggle();
        run.engine().playHandshakeTimeout(); // the engine holds traffic itself
        run.advance(kPoll);
        ASSERT_TRUE(run.held());
        // Scripted only now, because the first attempt has to reach its handshake to leave a hold
        // behind.
        c.script(run);
        run.toggle(); // the user's retry
        // Checked before any tunnel is confirmed: starting a retry does not lift the hold, not
        // even in the case that goes on to connect.
        EXPECT_TRUE(run.held());
        // Played in every case. A retry that was already refused must stay in error despite it.
        run.engine().playConnected();
        run.advance(kPoll);
        EXPECT_EQ(run.state(), c.failure ? VpnStatus::error : VpnStatus::connected);
        if (c.failure) {
            EXPECT_EQ(run.failure()->code(), *c.failure);
        }
        EXPECT_EQ(run.engine().trafficHeld(), c.failure.has_value());
        EXPECT_EQ(run.held(), run.engine().trafficHeld());
    }
}

// Two attempts overlap: the first is given up while its install is queued, and the second is in
// its handshake when the first one finishes. If the first cleared the second's watch on its way
// out, the sign-out would not know of a tunnel coming up and would leave it running.
TEST_F(OpeningTest, OnlyTheAttemptWatchingAHandshakeEndsTheWatch) {
    using Call = vpn::test::FakeVpnEngine::Call;
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "probe fallback" : "chosen line");
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP")});
        // No line answers the probe and none is selected, so the attempt takes the fallback road
        // instead of the chosen line.
        if (fallback)
            run.engine().setProbeAnswer([](const QString&, int) { return std::optional<qint64>(); });
        else
            run.select(QStringLiteral("1"));
        run.engine().holdGate(Call::connect); // the first install is still queued
        run.toggle();
        ASSERT_TRUE(run.engine().waitingAtGate(Call::connect));
        run.disconnect();
        run.toggle(); // a new attempt, now in its handshake
        run.engine().openGate(Call::connect);
        run.settle();
        ASSERT_EQ(run.state(), VpnStatus::connecting);
        // Forgets the user's earlier disconnect, so the one found below can only come from the
        // sign-out.
        run.engine().clearCalls();
        run.signOut(); // the reset takes down the tunnel coming up
        EXPECT_TRUE(run.engine().calls().contains(QStringLiteral("disconnect")));
    }
}

// The hold of the timed-out attempt is kept in flight until the next attempt has begun. When it
// completes late, it must neither replace the new tunnel nor leave its flag or notice behind.
TEST_F(OpeningTest, ALateHoldOfAFailedAttemptLeavesTheNextOneAlone) {
    using Call = vpn::test::FakeVpnEngine::Call;
    h.setCatalogue({ownNode("1", "JP")});
    h.engine().holdGate(Call::holdTraffic);
    h.toggle();
    timeOut();
    ASSERT_TRUE(h.engine().waitingAtGate(Call::holdTraffic));
    h.toggle(); // the user's next attempt
    h.engine().openGate(Call::holdTraffic);
    h.settle();
    confirm();
    EXPECT_EQ(h.state(), VpnStatus::connected);
    EXPECT_EQ(h.engine().mode(), vpn::test::FakeVpnEngine::Mode::wireGuard);
    EXPECT_FALSE(h.held());
    EXPECT_FALSE(h.engine().trafficHeld());
    EXPECT_EQ(h.notice(), std::nullopt);
}

TEST(ProbeFallback, TriesTheFirstThreeLinesInCatalogueOrder) {
    const struct {
        const char* name;
        std::function<void(Svc&)> script;
        QStringList profileRequests;
        VpnStatus state;
        std::optional<FailureCode> failure;
    } cases[] = {
        {"a tier refusal moves on",
         [](Svc& s) { s.failService(Svc::kProfiles, 40302); },
         {"1", "2"},
         VpnStatus::connected,
         std::nullopt},
        {"no plan ends at once",
         [](Svc& s) { s.failService(Svc::kProfiles, 40301); },
         {"1"},
         VpnStatus::error,
         FailureCode::noPlan},
        {"three refusals publish the last",
         [](Svc& s) {
             for (int i = 0; i < 3; ++i)
                 s.failService(Svc::kProfiles, 40302);
         },
         {"1", "2", "3"},
         VpnStatus::error,
         FailureCode::tier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness run;
        run.setCatalogue({ownNode("1", "JP"), ownNode("2", "SG"), ownNode("3", "US"), ownNode("4", "DE")});
        // With no selection and no probe answer there is no fastest line to pick, which leaves the
        // fallback in catalogue order.
        run.engine().setProbeAnswer([](const QString&, int) { return std::optional<qint64>(); });
        c.script(run.service());
        run.toggle();
        // Only the first case has a handshake to confirm; the other two have already ended in
        // error and must stay there.
        run.engine().playConnected();
        run.advance(kPoll);
        QStringList asked;
        // Each profile request names its line first in node_ids, so the collected ids show which
        // lines were tried and in what order.
        for (const auto& call : run.service().callsTo(Svc::kProfiles))
            asked.append(json::toQString(call.body.at("node_ids")[0].get<std::string>()));
        EXPECT_EQ(asked.join(','), c.profileRequests.join(','));
        EXPECT_EQ(run.state(), c.state);
        if (c.failure)
            EXPECT_EQ(run.failure()->code(), *c.failure);
        else
            EXPECT_EQ(run.failure(), std::nullopt);
        // Only the published failure is reported.
        EXPECT_EQ(run.service().count(Svc::kDiagnostics), c.failure ? 1 : 0);
        // A fallback success does not pin the line.
        EXPECT_EQ(run.selected(), std::nullopt);
    }
}
