// The watchdog alone on the virtual clock: which checks start a recovery,
// what the guard of the checks rules out, what a live tunnel's failure calls
// for, and what each recovery decision does, over the scripted engine and a
// recorded stand-in for the controller.

#include "core/async/guard.h"
#include "core/async/virtual_clock.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/connection_watchdog.h"
#include "features/connection/controller/traffic_hold.h"
#include "tests/support/connection/controller_harness.h"
#include "tests/support/vpn/fake_vpn_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using namespace std::chrono_literals;
using vpn::VpnFailure;
using vpn::VpnStatus;

namespace {

// Counts as a good answer of the tunnel. The bad ones used below are no answer at all, 5000 and a
// negative value.
constexpr qint64 kGoodSample = 40;

// The watchdog, armed over a tunnel that answers its samples, with a hold
// over the scripted engine; what the controller around them would publish
// and do is recorded.
struct Watched {
    // Nothing that waits on time runs until a test advances or settles this clock, so the
    // intervals below are exact.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<vpn::test::FakeVpnEngine> engine = std::make_shared<vpn::test::FakeVpnEngine>();
    // Issues the guards that the hold and the watchdog check after a wait. raiseAttempt() begins a
    // new attempt, which makes the guards handed out before it stale.
    Liveness attempts;
    bool disposed = false;
    VpnStatus status = VpnStatus::connected;
    std::optional<VpnFailure> failure;
    std::optional<QString> notice;
    bool held = false;
    ConnectionPreferences preferences;
    std::optional<QString> selected = QStringLiteral("1");
    nodes::NodeList lines{ownNode("1", "JP"), ownNode("2", "JP"), ownNode("4", "US")};
    std::vector<QString> reconnects; // the selection each reconnect found
    // Filled together with reconnects, so equal positions belong to the same reconnect.
    std::vector<qint64> reconnectTimes;
    // What a reconnect leaves behind; a line that stays down by default.
    std::function<void()> reconnectOutcome = [this] { status = VpnStatus::error; };
    int leaseReleases = 0;
    // Callbacks left by waits that should end early when a newer attempt begins; raiseAttempt()
    // runs and drops them.
    std::vector<std::function<void()>> wakeUps;

    // Must be declared before the watchdog, which is constructed with it. Its stoodDown callback
    // reads the watchdog in turn, which is fine as long as it is not called before both are
    // constructed.
    TrafficHold hold{{.engine = [this] { return std::shared_ptr<vpn::VpnEngine>(engine); },
                      .attempt = [this] { return attempts.guard(); },
                      .stoodDown = [this] { return disposed || watchdog.suppressed(); },
                      .leakProtect = [this] { return preferences.leakProtect(); },
                      .held = [this] { return held; },
                      .setHeld = [this](bool h) { held = h; },
                      .setNotice = [this](std::optional<QString> text) { setNotice(std::move(text)); }}};
    // Declared last, so it is built over finished members and destroyed before them. Its callbacks
    // capture this, so the struct must stay where it was created.
    ConnectionWatchdog watchdog{
        {.engine = [this] { return std::shared_ptr<vpn::VpnEngine>(engine); },
         .clock = [this] { return std::shared_ptr<Clock>(clock); },
         .disposed = [this] { return disposed; },
         .attempt = [this] { return attempts.guard(); },
         .status = [this] { return status; },
         .setStatus = [this](VpnStatus s) { status = s; },
         .failure = [this] { return failure; },
         .setNotice = [this](std::optional<QString> text) { setNotice(std::move(text)); },
         .setTrafficHeld = [this](bool h) { held = h; },
         .preferences = [this] { return preferences; },
         .selectedId = [this] { return selected; },
         .select = [this](const QString& lineId) { selected = lineId; },
         .knownLines = [this] { return lines; },
         .rememberLines = [this](const nodes::NodeList& known) { lines = known; },
         .catalogue = [this]() -> Task<nodes::NodeList> { co_return nodes::NodeList(lines); },
         .leaveLive = [] {},
         .reconnect = [this]() -> Task<void> {
             // The selection and the time are noted before the outcome runs, so they show what the
             // reconnect found and not what it left behind.
             reconnects.push_back(selected.value_or(QString()));
             reconnectTimes.push_back(clock->monotonicMs());
             reconnectOutcome();
             co_return;
         },
         .releaseLease = [this] { ++leaseReleases; },
         .wakeWhenSuperseded = [this](std::function<void()> wake) { wakeUps.push_back(std::move(wake)); }},
        hold};

    Watched() {
        // The good answer has to be in place before arming, so that tests about epochs or reported
        // failures are not disturbed by bad samples.
        engine->setProbeTunnelAnswer(kGoodSample);
        watchdog.arm();
    }
    // What still waits ends, as on the controller's reset.
    ~Watched() {
        // The order matters. Suppressing first keeps a woken wait from starting another recovery,
        // the new attempt then ends the waits, and settling lets them finish while the members
        // they use still exist.
        watchdog.suppress();
        raiseAttempt();
        clock->settle();
    }

    // As the home screen reads it: an empty notice is none.
    void setNotice(std::optional<QString> text) {
        // A missing text and an empty one both end as no notice, so a test can compare with
        // nullopt in either case.
        notice = text && text->isEmpty() ? std::nullopt : std::move(text);
    }

    void setPreferences(bool autoRecover, bool leakProtect) {
        // Starts from the default preferences at each call, so nothing is carried over from an
        // earlier one.
        preferences =
            ConnectionPreferences().copyWith({.autoRecover = autoRecover, .leakProtect = leakProtect});
    }
    // A newer attempt: what waited for the old one ends now.
    void raiseAttempt() {
        // The attempt is raised before the wake-ups run, so a woken wait already finds its guard
        // stale. The exchange empties the list first, so a callback registered meanwhile lands in
        // the new list and not in the one being walked.
        attempts.beginAttempt();
        for (const auto& wake : std::exchange(wakeUps, {}))
            wake();
    }
    // Two bad tunnel samples in a row.
    void tunnelGoesBad() {
        engine->setProbeTunnelAnswer(std::nullopt);
        // One advance passes two checks, and the second bad sample starts the recovery at its end.
        // Times measured after this call therefore count from the start of the recovery.
        clock->advance(2 * ConnectionWatchdog::kTunnelCheck);
    }
    // The status alone is not enough: the default outcome of a reconnect sets it to error, and
    // then the recorded reconnect is the remaining sign of a recovery.
    bool recovering() const { return status == VpnStatus::reconnecting || !reconnects.empty(); }
};

} // namespace

TEST(ConnectionWatchdogTest, TunnelSamplesAndNetworkEpochsThatStartARecovery) {
    using Samples = std::vector<std::optional<qint64>>;
    // A row feeds either samples or epochs. The second row has two bad samples, none and 5000, but
    // the 40 between them resets the count, so no recovery starts. For epochs 3 is just the
    // baseline, and the step from 3 to 4 is what counts.
    const struct {
        const char* name;
        Samples samples;            // one per tunnel check
        std::vector<qint64> epochs; // one per network check
        bool recovers;
        std::optional<QString> notice;
    } cases[] = {
        {"good samples", {kGoodSample, kGoodSample}, {}, false, std::nullopt},
        {"a good sample starts the count over", {std::nullopt, kGoodSample, 5000}, {}, false, std::nullopt},
        {"two bad samples in a row", {std::nullopt, 5000}, {}, true, QStringLiteral("重连中 · 已保护")},
        {"a negative sample is bad", {-1, -1}, {}, true, QStringLiteral("重连中 · 已保护")},
        {"the first epoch is only noted", {}, {3}, false, std::nullopt},
        {"an epoch seen twice", {}, {3, 3}, false, std::nullopt},
        {"a changed epoch", {}, {3, 4}, true, QStringLiteral("网络已切换，重连中 · 已保护")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched run;
        for (const auto& sample : c.samples) {
            // Set before the advance, because the check that falls due during it reads this
            // answer.
            run.engine->setProbeTunnelAnswer(sample);
            run.clock->advance(ConnectionWatchdog::kTunnelCheck);
        }
        for (const qint64 epoch : c.epochs) {
            run.engine->setNetworkEpoch(epoch);
            // The tunnel keeps its good answer from the constructor here, so a recovery can come
            // just from the epoch.
            run.clock->advance(ConnectionWatchdog::kNetworkCheck);
        }
        EXPECT_EQ(run.recovering(), c.recovers);
        EXPECT_EQ(run.notice, c.notice);
        // The preferences stay at their defaults, under which a recovery is expected to hold the
        // traffic.
        EXPECT_EQ(run.held, c.recovers);
    }
}

TEST(ConnectionWatchdogTest, TheGuardOfTheChecksRulesOutARecovery) {
    const struct {
        const char* name;
        std::function<void(Watched&)> before; // before the bad samples
        std::function<void(Watched&)> during; // while the second probe is out
        bool recovers;
    } cases[] = {
        {"nothing in the way", {}, {}, true},
        {"disarmed", [](Watched& t) { t.watchdog.disarm(); }, {}, false},
        {"suppressed", [](Watched& t) { t.watchdog.suppress(); }, {}, false},
        {"disposed", [](Watched& t) { t.disposed = true; }, {}, false},
        {"a tunnel still connecting", [](Watched& t) { t.status = VpnStatus::connecting; }, {}, false},
        {"suppressed while probing", {}, [](Watched& t) { t.watchdog.suppress(); }, false},
        {"the status left while probing", {}, [](Watched& t) { t.status = VpnStatus::disconnected; }, false},
        {"disposed while probing", {}, [](Watched& t) { t.disposed = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched run;
        // An empty std::function throws when called, so rows without a step have to be skipped
        // here and below.
        if (c.before)
            c.before(run);
        run.engine->setProbeTunnelAnswer(std::nullopt);
        run.clock->advance(ConnectionWatchdog::kTunnelCheck);
        // The first bad sample has passed ungated. The gate catches the second probe, so the
        // during step falls between its start and its answer, and the guard has to be checked
        // again after the wait.
        run.engine->holdGate(vpn::test::FakeVpnEngine::Call::probeTunnel);
        run.clock->advance(ConnectionWatchdog::kTunnelCheck);
        if (c.during)
            c.during(run);
        run.engine->openGate(vpn::test::FakeVpnEngine::Call::probeTunnel);
        // Far longer than the first backoff of 2 s, so a recovery that slipped past the guard
        // would show as a reconnect.
        run.clock->advance(1min);
        EXPECT_EQ(run.engine->calls().contains(QStringLiteral("holdTraffic")), c.recovers);
        EXPECT_EQ(!run.reconnects.empty(), c.recovers);
    }
}

TEST(ConnectionWatchdogTest, WhatALiveTunnelsFailureCallsFor) {
    // The outcomes are told apart below by status, hold and notice: recovery reconnects and holds,
    // hold just holds and says so, nothing leaves both alone.
    enum class Next { recovery, hold, nothing };
    const auto revoked = VpnFailure(vpn::FailureCode::vpnRevoked, QStringLiteral("x"));
    const struct {
        const char* name;
        VpnFailure failure;
        bool armed;
        bool suppressed;
        Next next;
        // A revoked tunnel has to suppress the watchdog by itself, while another terminal failure
        // just disarms it.
        bool suppressedAfter;
    } cases[] = {
        {"a failure under the watchdog", vpn::failures::networkUnavailable(), true, false, Next::recovery,
         false},
        {"a failure without it", vpn::failures::networkUnavailable(), false, false, Next::hold, false},
        {"a failure after a disconnect", vpn::failures::networkUnavailable(), false, true, Next::nothing,
         true},
        {"a terminal failure", controller_failure::noPlan(), true, false, Next::nothing, false},
        {"a revoked tunnel", revoked, true, false, Next::nothing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched run;
        // Suppressing takes precedence, since it stands for a disconnect the user asked for;
        // merely disarmed, the watchdog may still hold the traffic.
        if (c.suppressed)
            run.watchdog.suppress();
        else if (!c.armed)
            run.watchdog.disarm();
        run.status = VpnStatus::error;
        run.watchdog.tunnelFailed(c.failure);
        // Shorter than the first backoff of 2 s. Waiting longer would let a reconnect run, whose
        // default outcome puts the status back to error and hides the recovery.
        run.clock->advance(1s);
        EXPECT_EQ(run.status == VpnStatus::reconnecting, c.next == Next::recovery);
        EXPECT_EQ(run.held, c.next != Next::nothing);
        EXPECT_EQ(run.notice == controller_notice::held(), c.next == Next::hold);
        // Just a recovery keeps the watchdog armed. The terminal and the revoked rows start armed
        // and must end disarmed.
        EXPECT_EQ(run.watchdog.armed(), c.next == Next::recovery);
        EXPECT_EQ(run.watchdog.suppressed(), c.suppressedAfter);
    }
}

TEST(ConnectionWatchdogTest, EachRecoveryDecision) {
    const struct {
        const char* name;
        bool autoRecover;
        bool protect;
        // Whether the engine manages to hold traffic when asked to. A refusal does not change the
        // decision, just the hold and the notice, so a retry still goes ahead unprotected.
        bool guardWorks;
        VpnStatus status;
        bool held;
        std::optional<QString> notice;
        bool reconnects; // after the first backoff
        bool armed;
        // Giving up is the one decision here that returns the lease; retrying and holding keep it.
        int leaseReleases;
    } cases[] = {
        {"retry, held", true, true, true, VpnStatus::reconnecting, true, QStringLiteral("重连中 · 已保护"),
         true, true, 0},
        {"retry, not protecting", true, false, true, VpnStatus::reconnecting, false, QStringLiteral("重连中"),
         true, true, 0},
        {"retry, the hold refused", true, true, false, VpnStatus::reconnecting, false,
         QStringLiteral("重连中 · 断网保护没有打开"), true, true, 0},
        {"hold", false, true, true, VpnStatus::reconnecting, true, controller_notice::held(), false, false,
         0},
        {"hold refused", false, true, false, VpnStatus::reconnecting, false,
         QStringLiteral("断网保护没有打开"), false, false, 0},
        {"give up", false, false, true, VpnStatus::disconnected, false, std::nullopt, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched run;
        run.setPreferences(c.autoRecover, c.protect);
        run.engine->setGuardWorks(c.guardWorks);
        // Leaves the status at reconnecting after the reconnect was called. With the default
        // outcome it would be error and the rows could not compare it.
        run.reconnectOutcome = [] {}; // the reconnect is still on its way
        run.tunnelGoesBad();
        // Exactly the first backoff, so a retry has made its first reconnect and no second one is
        // due.
        run.clock->advance(2s);
        EXPECT_EQ(run.reconnects.empty(), !c.reconnects);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.held, c.held);
        // The flag the user sees and the engine's own state must agree, above all where the hold
        // was refused.
        EXPECT_EQ(run.engine->trafficHeld(), c.held);
        EXPECT_EQ(run.notice, c.notice);
        EXPECT_EQ(run.watchdog.armed(), c.armed);
        EXPECT_EQ(run.leaseReleases, c.leaseReleases);
    }
}

TEST(ConnectionWatchdogTest, FailedReconnectsBackOffThenSwitchWithinTheArea) {
    Watched run;
    run.tunnelGoesBad();
    const qint64 start = run.clock->monotonicMs();
    // Four waits in a row. The last is 2 s again and not longer than the 8 s before it, because
    // the backoff starts over after the switch to the other line.
    run.clock->advance(2s + 4s + 8s + 2s);
    std::vector<qint64> after;
    for (const qint64 at : run.reconnectTimes)
        after.push_back(at - start);
    // The sums of the waits: 2, then 2 + 4 = 6, then 6 + 8 = 14, then 14 + 2 = 16 seconds after
    // the start.
    EXPECT_EQ(after, (std::vector<qint64>{2000, 6000, 14000, 16000}));
    // Twice the same line, then the other line of the area, never the US one;
    // the failed line is sorted last from then on.
    EXPECT_EQ(run.reconnects, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("1"),
                                                    QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_TRUE(run.watchdog.excludedLines().contains(QStringLiteral("1")));
    EXPECT_EQ(run.notice, QStringLiteral("重连中 · 已保护"));
    // A line that comes up starts the episode over.
    run.watchdog.startOver();
    // Without this the line that failed earlier would still be sorted last in the next episode.
    EXPECT_TRUE(run.watchdog.excludedLines().isEmpty());
}

TEST(ConnectionWatchdogTest, WhatEndsTheChainOfRetries) {
    const struct {
        const char* name;
        // Done during the first backoff.
        std::function<void(Watched&)> meanwhile;
        // What the first reconnect leaves.
        std::function<void(Watched&)> outcome;
        // Counted over 14 s of recovery. With failing reconnects they fall at 2, 6 and 14 s, which
        // gives the 3 of the first row; a smaller number means the chain ended early.
        int reconnects;
        bool armed;
        int leaseReleases;
    } cases[] = {
        {"a reconnect that fails retries", {}, {}, 3, true, 0},
        {"a reconnect that comes up", {}, [](Watched& t) { t.status = VpnStatus::connected; }, 1, true, 0},
        {"a terminal failure of the reconnect",
         {},
         [](Watched& t) {
             // The status alone would mean another retry. It is the terminal failure beside it
             // that ends the chain, disarms the watchdog and returns the lease.
             t.status = VpnStatus::error;
             t.failure = controller_failure::noPlan();
         },
         1,
         false,
         1},
        {"a user's action", [](Watched& t) { t.watchdog.userActed(); }, {}, 1, true, 0},
        {"a newer attempt", [](Watched& t) { t.raiseAttempt(); }, {}, 0, true, 0},
        {"suppressed", [](Watched& t) { t.watchdog.suppress(); }, {}, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched run;
        if (c.outcome)
            run.reconnectOutcome = [&run, outcome = c.outcome] { outcome(run); };
        // The outcome is copied into the callback and run is taken by reference, which is valid
        // because the callback is a member of run itself. Rows without an outcome keep the
        // default, a line that stays down.
        run.tunnelGoesBad();
        // Half of the first backoff, so the step below meets a recovery that is waiting and has
        // not reconnected yet.
        run.clock->advance(1s);
        if (c.meanwhile)
            c.meanwhile(run);
        // Finishes the first wait of 2 s and then covers the next two of 4 s and 8 s. The user's
        // action still allows one reconnect in that time but no retry after it, whereas a newer
        // attempt or suppressing allows none.
        run.clock->advance(1s + 4s + 8s);
        EXPECT_EQ(int(run.reconnects.size()), c.reconnects);
        // A newer attempt ends the chain but leaves the watchdog armed for the next tunnel;
        // suppressing and a terminal failure do not.
        EXPECT_EQ(run.watchdog.armed(), c.armed);
        EXPECT_EQ(run.leaseReleases, c.leaseReleases);
    }
}
