/*
 * Plays the fake engine through the situations a controller can meet and compares the events sent,
 * how the call ended and whether traffic is held. The run helper starts a task detached and writes
 * its ending into a shared string, while Recorder merges the status and failure streams into one
 * ordered list. Results are read straight after a call, which works because the fake by default
 * delivers at once; the gate and posted delivery tests show the two ways to delay that.
 */
#include "tests/support/vpn/fake_vpn_engine.h"

#include "core/async/detached.h"
#include "core/errors/errors.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/wireguard_profile.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zm;
using namespace zm::vpn;
using zm::vpn::test::FakeVpnEngine;

namespace {

// The expiry is a null QDateTime, and connect still ends well with it. An expired profile is
// therefore played with refuseNextConnect and not with a past date.
ConnectProfilePtr wireGuardLine() {
    return std::make_shared<WireGuardProfile>(
        QStringLiteral("42"), QStringLiteral("A1:d1"), QStringLiteral("vpn.example.com:51820"),
        QStringLiteral("ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q="), QStringLiteral("10.8.0.2/32"),
        std::nullopt, QStringList{QStringLiteral("1.1.1.1")}, QDateTime());
}

// Built through the constructor, past the checks of parseResponse, which would refuse the empty
// config. The id e7 reappears in the call log as connect(e7).
ConnectProfilePtr egressLine() {
    return std::make_shared<EgressProfile>(QStringLiteral("e7"), QStringLiteral("VLESS"),
                                           QStringLiteral("{}"), QDateTime(), QString());
}

// How a call ended: "ok", "true"/"false", "throws CODE" or "throws <message>".
template <typename T> std::shared_ptr<QString> run(Task<T> task) {
    // Shared by the caller, the coroutine and the error handler, because the task may outlive this
    // function. The text stays empty until the task ends, which is how a waiting call is
    // recognised.
    auto outcome = std::make_shared<QString>();
    // Task and result are passed as parameters, not captured: parameters are moved into the
    // coroutine's frame, while captures would live in this temporary lambda and be gone once a
    // suspended task resumes.
    startDetached(
        [](Task<T> t, std::shared_ptr<QString> out) -> Task<void> {
            // A void task has no value to test, so the branch is chosen at compile time; any other
            // result must convert to bool.
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                *out = QStringLiteral("ok");
            } else {
                *out = (co_await std::move(t)) ? QStringLiteral("true") : QStringLiteral("false");
            }
        }(std::move(task), outcome),
        [outcome](std::exception_ptr error) {
            // Throwing the error again lets the catch clauses sort it by type: a VpnFailure is
            // told by its code, another Error by its message.
            try {
                std::rethrow_exception(error);
            } catch (const VpnFailure& f) {
                *outcome = QStringLiteral("throws ") + failureCodeText(f.code());
            } catch (const Error& e) {
                *outcome = QStringLiteral("throws ") + e.message();
            }
        });
    return outcome;
}

// The subscriptions hold this object's address, so a Recorder must stay where it was built. One
// list for both streams shows their relative order, such as a failure code before the error
// status.
struct Recorder {
    // Skipping the first ten characters of the status text leaves the bare word, such as
    // connected.
    explicit Recorder(const VpnEngine& engine)
        : status(engine.status().subscribe([this](VpnStatus s) { events << toString(s).mid(10); }))
        , failures(engine.failures().subscribe(
              [this](const VpnFailure& f) { events << failureCodeText(f.code()); })) {}
    // Must stay above the subscriptions: it is then ready before they can write to it and
    // destroyed after them.
    QStringList events;
    Subscription status;
    Subscription failures;
};

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out << QString::fromLatin1(item);
    return out;
}

} // namespace

// Each row of what the controller sees on the engine's streams.
TEST(FakeVpnEngine, PlaysEverySituationOfTheEngineContract) {
    using Outcome = FakeVpnEngine::ConnectOutcome;
    // Each row names the protection choice, the steps to play, and the expected events, ending and
    // hold. The act returns the outcome of the call under test, even when it plays further events
    // after it.
    const struct {
        const char* situation;
        bool leakProtect;
        std::function<std::shared_ptr<QString>(FakeVpnEngine&)> act;
        QStringList events;
        QString outcome;
        bool held;
    } rows[] = {
        {"prepare, components missing",
         true,
         [](FakeVpnEngine& e) {
             // Missing components make prepare throw and send nothing on the streams.
             e.setPrepare(FakeVpnEngine::PrepareOutcome::componentsMissing);
             return run(e.prepare());
         },
         {},
         "throws XRAY_MISSING",
         false},
        {"prepare, no administrator rights", true,
         [](FakeVpnEngine& e) {
             // Missing rights are reported instead: the failure code, then the error status, and
             // prepare ends with false.
             e.setPrepare(FakeVpnEngine::PrepareOutcome::noAdministrator);
             return run(e.prepare());
         },
         list({"PERMISSION_DENIED", "error"}), "false", false},
        {"connect with a bare profile",
         true,
         [](FakeVpnEngine& e) {
             // The base class alone is not a verified profile. The refusal comes before connecting
             // is sent, so the event list stays empty.
             return run(
                 e.connect(std::make_shared<ConnectProfile>(QStringLiteral("1"), QStringLiteral("MOCK"))));
         },
         {},
         "throws 只接受已验证的出口配置",
         false},
        {"connect with an expired profile",
         true,
         [](FakeVpnEngine& e) {
             // A scripted refusal also leaves connect before its first event.
             e.refuseNextConnect(std::make_exception_ptr(failures::profileExpired()));
             return run(e.connect(egressLine()));
         },
         {},
         "throws PROFILE_EXPIRED",
         false},
        {"WireGuard line comes up", true,
         [](FakeVpnEngine& e) {
             // For a WireGuard line connect ends with only connecting sent; connected comes later,
             // from the handshake played here.
             auto outcome = run(e.connect(wireGuardLine()));
             e.playConnected();
             return outcome;
         },
         list({"connecting", "connected"}), "ok", false},
        {"WireGuard installation fails", true,
         [](FakeVpnEngine& e) {
             // A failed installation is told on the streams while connect itself still ends ok.
             // The row expects the error status twice and no held traffic, even with protection
             // on.
             e.failNextConnect(failures::configDirUntrusted());
             return run(e.connect(wireGuardLine()));
         },
         list({"connecting", "CONFIG_DIR_UNTRUSTED", "error", "error"}), "ok", false},
        {"WireGuard handshake time-out, protection on", true,
         [](FakeVpnEngine& e) {
             // The same event pattern as a failed installation, but here protection leaves the
             // traffic held.
             auto outcome = run(e.connect(wireGuardLine()));
             e.playHandshakeTimeout();
             return outcome;
         },
         list({"connecting", "HANDSHAKE_TIMEOUT", "error", "error"}), "ok", true},
        {"WireGuard service stops, protection off", false,
         [](FakeVpnEngine& e) {
             // With protection off the failure is reported in the same way and nothing is held.
             auto outcome = run(e.connect(wireGuardLine()));
             e.playServiceStopped();
             return outcome;
         },
         list({"connecting", "TUNNEL_SERVICE_STOPPED", "error", "error"}), "ok", false},
        {"WireGuard after connected never reconnects", true,
         [](FakeVpnEngine& e) {
             // Once a WireGuard line is connected, neither a failed re-check nor a time-out adds
             // an event.
             auto outcome = run(e.connect(wireGuardLine()));
             e.playConnected();
             e.playRecheckFailed();
             e.playHandshakeTimeout();
             return outcome;
         },
         list({"connecting", "connected"}), "ok", false},
        {"egress line comes up", true, [](FakeVpnEngine& e) { return run(e.connect(egressLine())); },
         list({"connecting", "connected"}), "ok", false},
        {"egress launch fails", true,
         [](FakeVpnEngine& e) {
             // In contrast to WireGuard, a failed egress launch is thrown from connect, and the
             // streams show only connecting.
             e.scriptConnect(Outcome::egressLaunchFails);
             return run(e.connect(egressLine()));
         },
         list({"connecting"}), "throws CONNECT_FAILED", false},
        {"egress re-check fails, then the 25-s window runs out", true,
         [](FakeVpnEngine& e) {
             // An egress line goes through reconnecting first; the time-out then sends its code
             // and a single error, and traffic is held.
             auto outcome = run(e.connect(egressLine()));
             e.playRecheckFailed();
             e.playHandshakeTimeout();
             return outcome;
         },
         list({"connecting", "connected", "reconnecting", "HANDSHAKE_TIMEOUT", "error"}), "ok", true},
        {"egress re-check fails, then succeeds", true,
         [](FakeVpnEngine& e) {
             auto outcome = run(e.connect(egressLine()));
             e.playRecheckFailed();
             e.playConnected();
             return outcome;
         },
         list({"connecting", "connected", "reconnecting", "connected"}), "ok", false},
        {"egress process ends", true,
         [](FakeVpnEngine& e) {
             // The end of the process skips reconnecting and fails at once, with traffic held.
             auto outcome = run(e.connect(egressLine()));
             e.playProcessEnded();
             return outcome;
         },
         list({"connecting", "connected", "NETWORK_UNAVAILABLE", "error"}), "ok", true},
        {"disconnect with no tunnel", true, [](FakeVpnEngine& e) { return run(e.disconnect()); },
         list({"disconnecting", "disconnected"}), "ok", false},
        {"disconnect of a WireGuard tunnel", true,
         [](FakeVpnEngine& e) {
             // Only the second outcome is looked at. Its disconnect adds no event after
             // connecting, whereas the row above, without a tunnel, gets both disconnect statuses.
             run(e.connect(wireGuardLine()));
             return run(e.disconnect());
         },
         list({"connecting"}), "ok", false},
    };
    for (const auto& row : rows) {
        // A new engine for each row keeps scripted outcomes and held traffic from reaching the
        // next one.
        FakeVpnEngine engine;
        Recorder recorder(engine);
        // Set before the act because the hold depends on it; the rows without events show that
        // applying a policy sends none.
        run(engine.applyPolicy(row.leakProtect));
        const auto outcome = row.act(engine);
        EXPECT_EQ(recorder.events, row.events) << row.situation;
        EXPECT_EQ(*outcome, row.outcome) << row.situation;
        EXPECT_EQ(engine.trafficHeld(), row.held) << row.situation;
    }
}

TEST(FakeVpnEngine, HoldTrafficFollowsTheProtectionChoiceAndTearsDown) {
    FakeVpnEngine engine;
    run(engine.connect(egressLine()));
    run(engine.applyPolicy(false));
    // With protection off the call declines: it returns false and leaves the tunnel alone. With
    // protection on it returns true, holds traffic and tears the tunnel down to idle.
    EXPECT_EQ(*run(engine.holdTraffic()), QStringLiteral("false"));
    EXPECT_EQ(engine.mode(), FakeVpnEngine::Mode::egress); // the tunnel keeps running
    run(engine.applyPolicy(true));
    EXPECT_EQ(*run(engine.holdTraffic()), QStringLiteral("true"));
    EXPECT_TRUE(engine.trafficHeld());
    EXPECT_EQ(engine.mode(), FakeVpnEngine::Mode::idle);
    // Disconnecting is what lets the held traffic go again.
    run(engine.disconnect());
    EXPECT_FALSE(engine.trafficHeld());
    // The log keeps calls in order, including the holdTraffic that declined.
    EXPECT_EQ(engine.calls(), list({"connect(e7)", "applyPolicy(false)", "holdTraffic", "applyPolicy(true)",
                                    "holdTraffic", "disconnect"}));
}

TEST(FakeVpnEngine, GateHoldsACallUntilOpened) {
    FakeVpnEngine engine;
    Recorder recorder(engine);
    // The gate has to be closed before the call; otherwise connect would run to its end at once.
    engine.holdGate(FakeVpnEngine::Call::connect);
    const auto outcome = run(engine.connect(egressLine()));
    EXPECT_TRUE(engine.waitingAtGate(FakeVpnEngine::Call::connect));
    // An empty outcome means the task is still suspended. The call is already in the log, so
    // logging happens before the gate.
    EXPECT_TRUE(outcome->isEmpty());
    EXPECT_EQ(engine.calls(), list({"connect(e7)"}));
    // Opening the gate resumes connect within this very call, so the outcome can be read on the
    // next line.
    engine.openGate(FakeVpnEngine::Call::connect);
    EXPECT_EQ(*outcome, QStringLiteral("ok"));
    EXPECT_EQ(recorder.events, list({"connecting", "connected"}));
}

TEST(FakeVpnEngine, ConnectOvertakenWhileItWaitsEndsSilently) {
    struct Case {
        const char* overtaker;
        std::function<Task<void>(FakeVpnEngine&)> call;
        QStringList events;
    };
    const std::vector<Case> cases{
        {"disconnect", [](FakeVpnEngine& e) { return e.disconnect(); },
         list({"disconnecting", "disconnected"})},
        {"holdTraffic",
         [](FakeVpnEngine& e) -> Task<void> {
             // This row needs a wrapper, as holdTraffic returns a bool and the table wants
             // Task<void>. The policy is never set here, so the true result also shows that a new
             // engine starts with protection on.
             const bool held = co_await e.holdTraffic();
             EXPECT_TRUE(held);
         },
         {}},
        {"connect", [](FakeVpnEngine& e) { return e.connect(egressLine()); },
         list({"connecting", "connected"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overtaker);
        FakeVpnEngine engine;
        Recorder recorder(engine);
        engine.holdGate(FakeVpnEngine::Call::connect);
        // The waiting call uses a WireGuard line and the overtaking connect an egress line, so the
        // mode at the end tells whether the first one wrongly went on.
        const auto first = run(engine.connect(wireGuardLine()));
        run(c.call(engine));
        engine.openGate(FakeVpnEngine::Call::connect);
        // Being overtaken is not an error: the first call ends ok, and the events are those of the
        // overtaker alone.
        EXPECT_EQ(*first, QStringLiteral("ok"));
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_NE(engine.mode(), FakeVpnEngine::Mode::wireGuard);
    }
}

TEST(FakeVpnEngine, PostedDeliveryArrivesFromTheLoop) {
    // Posted delivery puts the events in Qt's queue, so the list stays empty after connect until
    // sendPostedEvents hands them over.
    FakeVpnEngine engine(Delivery::posted);
    Recorder recorder(engine);
    run(engine.connect(egressLine()));
    EXPECT_TRUE(recorder.events.isEmpty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recorder.events, list({"connecting", "connected"}));
}

TEST(FakeVpnEngine, InertAfterDispose) {
    FakeVpnEngine engine;
    Recorder recorder(engine);
    engine.dispose();
    // A second dispose must do no harm; the count of 2 at the end shows that both calls are
    // recorded.
    engine.dispose();
    EXPECT_FALSE(engine.reportsHandshake());
    EXPECT_FALSE(engine.canRecover());
    EXPECT_FALSE(engine.supportsLatencyProbe());
    // After dispose, prepare answers false instead of throwing, connect sends no events and noted
    // hosts are dropped.
    EXPECT_EQ(*run(engine.prepare()), QStringLiteral("false"));
    run(engine.connect(egressLine()));
    engine.noteLineHosts({{QStringLiteral("w1"), QStringLiteral("a.example.com")}});
    EXPECT_TRUE(engine.notedLineHosts().isEmpty());
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(engine.disposeCount(), 2);
}
