// The Xray engine on the virtual clock, with fakes of the wrapped WireGuard
// engine, the launcher, the tunnel check, the adapter statistics and the
// filtering platform under the real traffic guard.

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "platform/standin/recording_filtering_platform.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/xray/windows_xray_engine.h"
#include "platform/vpn/xray_config/xray_config_check.h"
#include "tests/platform/vpn/xray/fake_wireguard_engine.h"
#include "tests/support/process/fake_child_launcher.h"
#include "tests/support/process/recording_process_job.h"
#include "tests/support/started.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace zm;
using namespace zm::vpn;
using namespace std::chrono_literals;
using vpn::test::FakeWireGuardEngine;
using zm::test::FakeChildLauncher;
using zm::test::RecordingProcessJob;
using zm::test::start;

namespace {

// The adapter name "xray0" must come back as the name asked for statistics. Some tests replace the
// quoted words "tun" and "xray0" in this text, so they have to stay spelled this way.
const QString kConfig = QStringLiteral(
    R"({"inbounds":[{"protocol":"tun","settings":{"name":"xray0"}}],)"
    R"("outbounds":[{"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"edge.example.net","port":443}]}}]})");
const QString kServerKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");

// "CODE" of a VpnFailure, "FormatError: message" of a format error.
QString errorOf(const std::exception_ptr& error) {
    // No error gives an empty string, so a success is compared with QString(). Other exception
    // types, such as StateError, end up as "other" below.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const VpnFailure& failure) {
        return failureCodeText(failure.code());
    } catch (const FormatError& format) {
        return QStringLiteral("FormatError: ") + format.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

// A tunnel check under the test's control: it can wait at the gate, then take virtual time, and
// then give the answer. Both waits are skipped by default, so a check succeeds at once.
class FakeTunnelCheck final : public TunnelCheck {
public:
    explicit FakeTunnelCheck(Clock& clock)
        : m_clock(clock) {}

    bool answer = true;
    Millis delay{0};
    // When set, checks wait until the test opens it.
    std::optional<Completion<void>> gate;
    int probes = 0;

    Task<bool> probe() override {
        // Counted before the waits, so a check still in flight is already visible to the test.
        ++probes;
        if (gate) {
            // open() empties the member while this waits, so the coroutine keeps its own copy of
            // the gate.
            const auto wait = *gate;
            co_await wait.wait();
        }
        if (delay.count() > 0)
            co_await m_clock.sleep(delay);
        // Read after the waits: the value passed to open() decides a check that began before it.
        co_return bool(answer);
    }

    void open(bool result) {
        answer = result;
        // The gate is removed before it is completed, so whatever runs on completion finds no gate
        // and later checks do not wait. Without a gate, open() just sets the answer.
        auto waiting = std::exchange(gate, std::nullopt);
        if (waiting)
            waiting->setValue();
    }

private:
    Clock& m_clock;
};

// Hands out the fake children, failing their input when told to.
class FeedingLauncher final : public ChildLauncher {
public:
    explicit FeedingLauncher(std::shared_ptr<FakeChildLauncher> inner)
        : m_inner(std::move(inner)) {}

    bool failCloseInput = false;

    Task<std::shared_ptr<ChildProcess>> launch(QString program, QStringList arguments,
                                               ProcessOptions options) override {
        // The local copy keeps the inner launcher alive while the coroutine is suspended, even if
        // this object goes away.
        const auto inner = m_inner;
        auto child = co_await inner->launch(std::move(program), std::move(arguments), std::move(options));
        // Set before the engine receives the child, so already the first attempt to close its
        // input can fail. The cast relies on the inner launcher making FakeChildProcess objects.
        std::static_pointer_cast<zm::test::FakeChildProcess>(child)->failCloseInput = failCloseInput;
        co_return child;
    }

private:
    std::shared_ptr<FakeChildLauncher> m_inner;
};

class FakeNetworkInfo final : public NetworkInfo {
public:
    QList<NetworkInterfaceEntry> list;
    bool fail = false;
    QList<NetworkInterfaceEntry> interfaces() const override {
        // The failure reaches the engine as an exception, which networkEpoch has to survive; the
        // epoch test counts on it.
        if (fail)
            throw std::runtime_error("no interface list");
        return list;
    }
};

// Answers from a table; other hosts fail. With `slow` set, lookups wait.
class ScriptedResolver final : public NameResolver {
public:
    std::map<QString, QList<QHostAddress>> answers;
    std::optional<Completion<void>> slow;
    QStringList looked;

    Task<QList<QHostAddress>> lookup(QString host) override {
        // Noted before the wait, so a test can see which lookup is in flight.
        looked.append(host);
        if (slow) {
            const auto wait = *slow;
            co_await wait.wait();
        }
        // The table is read after the wait, so a test may change the answers while a lookup is
        // pending.
        const auto it = answers.find(host);
        if (it == answers.end())
            throw LookupError("host not found");
        QList<QHostAddress> addresses = it->second;
        co_return addresses;
    }
};

// Builds an engine whose surroundings are fakes, apart from the guard, the host memory and the
// paths. The clock, launcher, job, check and memory outlive makeEngine, so their counts and
// remembered addresses carry over to the next engine; the wrapped fake, the guard and the
// filtering platform are new with each one.
class XrayEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.isValid());
        paths = std::make_shared<standin::StandinPlatformPaths>(program.path());
        ASSERT_TRUE(QDir().mkpath(paths->programFolder()));
        // Empty files stand for the components. prepare looks for them and throws XRAY_MISSING
        // when wintun.dll is gone.
        for (const char* name : {"xray.exe", "wintun.dll"}) {
            QFile file(nativePath(paths->programFolder(), QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        makeEngine(Delivery::synchronous);
    }

    void makeEngine(Delivery delivery) {
        // The earlier engine is stopped before its fakes are replaced, so its tunnel does not run
        // on beside the new one on the same clock.
        if (engine)
            engine->dispose();
        wireGuard = std::make_shared<FakeWireGuardEngine>(delivery);
        auto platform = std::make_unique<standin::RecordingFilteringPlatform>();
        // The guard owns the platform after the next line; this pointer lets tests read the
        // installed filters and is renewed together with the guard.
        filtering = platform.get();
        guard = std::make_shared<WindowsTrafficGuard>(std::move(platform));
        XrayEngineSeams seams;
        seams.clock = clock;
        seams.launcher = feeding;
        seams.environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        // A variable that must not reach the child: the launch test expects PATH alone in the
        // environment of xray.exe.
        seams.environment.insert(QStringLiteral("ZM_SECRET"), QStringLiteral("not for xray"));
        seams.job = job;
        seams.tunnelCheck = check;
        seams.adapterStats = [this](QString name) { return readStats(std::move(name)); };
        seams.isAdministrator = [this] { return answerAdministrator(); };
        seams.guard = guard;
        seams.networkInfo = network;
        seams.paths = paths;
        seams.programPath = QCoreApplication::applicationFilePath();
        engine = std::make_unique<WindowsXrayEngine>(memory, wireGuard, std::move(seams));
        statusSubscription = engine->status().subscribe([this](const VpnStatus& status) {
            // Cuts the "VpnStatus." prefix, so the events read like the names in the expectations.
            events.append(toString(status).mid(QStringLiteral("VpnStatus.").size()));
        });
        statsSubscription =
            engine->stats().subscribe([this](const VpnStats& stats) { samples.append(stats); });
        // Whether the guard holds at the moment each failure arrives.
        failureSubscription = engine->failures().subscribe([this](const VpnFailure& failure) {
            events.append(failureCodeText(failure.code()) +
                          (guard->held() ? QStringLiteral(" (held)") : QString()));
        });
    }

    Task<std::optional<AdapterStats>> readStats(QString name) {
        // The name is recorded before the gate and the counters are read after it, so a held
        // reading returns the values at the time the gate opens.
        statsNames.append(name);
        if (statsGate) {
            const auto wait = *statsGate;
            co_await wait.wait();
        }
        co_return std::optional<AdapterStats>(counters);
    }
    Task<bool> answerAdministrator() { co_return bool(administrator); }

    ConnectProfilePtr egress(const QString& config = kConfig, qint64 validSeconds = 120) const {
        // The lifetime counts from the virtual clock. With validSeconds 0 the profile ends at this
        // very moment and is already refused as PROFILE_EXPIRED.
        return std::make_shared<EgressProfile>(QStringLiteral("e1"), QStringLiteral("VLESS"), config,
                                               clock->utcNow().addSecs(validSeconds), QString());
    }
    // The id is "7" for each of these lines, which matters for remembered addresses: an address
    // noted under "w7" belongs to this line. The issued key decides whether it may be used.
    ConnectProfilePtr wireGuardLine(const QString& endpoint = QStringLiteral("wg.example.net:51820"),
                                    std::optional<QString> issuedKey = {}) const {
        return std::make_shared<WireGuardProfile>(QStringLiteral("7"), QStringLiteral("acct:dev"), endpoint,
                                                  kServerKey, QStringLiteral("10.7.0.2/32"), issuedKey,
                                                  QStringList{QStringLiteral("10.7.0.1")},
                                                  clock->utcNow().addSecs(120));
    }

    template <typename T> std::shared_ptr<zm::test::Started<T>> run(Task<T> task) {
        // Starts the task and lets the ready work run. A task that waits at a gate comes back with
        // `done` false, so callers look at `done` before they rely on a value or an error.
        auto outcome = start(std::move(task));
        clock->settle();
        clock->settle();
        return outcome;
    }
    void connectOk(ConnectProfilePtr profile) {
        // Success here means that connect ended without an error, not that the tunnel is
        // confirmed: with a failing first check it still returns, and the checks go on afterwards.
        const auto outcome = run(engine->connect(std::move(profile)));
        ASSERT_TRUE(outcome->done);
        ASSERT_EQ(errorOf(outcome->error), QString());
    }
    bool hold() {
        const auto outcome = run(engine->holdTraffic());
        // A hold that is unfinished, failed or refused counts as false.
        return outcome->done && outcome->value.value_or(false);
    }
    std::shared_ptr<zm::test::FakeChildProcess> xray() const { return launcher->last(); }
    // Hands over the events and empties the list, so each expectation covers just what came since
    // the last take.
    QStringList takeEvents() { return std::exchange(events, {}); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    QTemporaryDir program;
    std::shared_ptr<standin::StandinPlatformPaths> paths;
    std::shared_ptr<FakeChildLauncher> launcher = std::make_shared<FakeChildLauncher>();
    std::shared_ptr<FeedingLauncher> feeding = std::make_shared<FeedingLauncher>(launcher);
    std::shared_ptr<RecordingProcessJob> job = std::make_shared<RecordingProcessJob>();
    std::shared_ptr<FakeTunnelCheck> check = std::make_shared<FakeTunnelCheck>(*clock);
    std::shared_ptr<FakeNetworkInfo> network = std::make_shared<FakeNetworkInfo>();
    // Must stand before `memory`, whose initializer takes it: members are built in the order of
    // declaration.
    ScriptedResolver resolver;
    std::shared_ptr<TunnelHostMemory> memory = std::make_shared<TunnelHostMemory>(resolver, *clock);
    std::optional<AdapterStats> counters = AdapterStats{1000, 500};
    std::optional<Completion<void>> statsGate;
    QStringList statsNames;
    bool administrator = true;

    std::shared_ptr<FakeWireGuardEngine> wireGuard;
    standin::RecordingFilteringPlatform* filtering = nullptr;
    std::shared_ptr<WindowsTrafficGuard> guard;
    // Members are destroyed in reverse order, so the engine goes before the clock, the resolver
    // and the gates that its seams reach through this fixture.
    std::unique_ptr<WindowsXrayEngine> engine;
    QStringList events;
    QList<VpnStats> samples;
    Subscription statusSubscription;
    Subscription statsSubscription;
    Subscription failureSubscription;
};

const QStringList kUp{"connecting", "connected"};
// A probe that ended and yielded none.
const std::optional<std::optional<qint64>> kNoAnswer{std::in_place, std::nullopt};

} // namespace

TEST(TunnelSpeed, RoundsPerSecondAndIgnoresDropsAndTinyIntervals) {
    // The arguments are a difference in bytes and an interval in milliseconds: 1000 bytes in 3000
    // ms are 333.3 per second and give 333, while 2000 bytes give 666.7 and so 667.
    EXPECT_EQ(tunnelSpeed(1000, 1000), 1000);
    EXPECT_EQ(tunnelSpeed(1000, 3000), 333);
    EXPECT_EQ(tunnelSpeed(2000, 3000), 667);
    EXPECT_EQ(tunnelSpeed(1, 2000), 1); // 0.5 rounds up
    EXPECT_EQ(tunnelSpeed(0, 1000), 0);
    EXPECT_EQ(tunnelSpeed(-500, 1000), 0); // the adapter's counters restarted
    // An interval of zero yields 0 instead of a division by zero.
    EXPECT_EQ(tunnelSpeed(500, 0), 0);
}

TEST_F(XrayEngineTest, EgressTunnelStartsXrayConfirmsAndReportsTrafficEverySecond) {
    const QDateTime start = clock->utcNow();
    connectOk(egress());
    EXPECT_EQ(takeEvents(), kUp);

    ASSERT_EQ(launcher->launches().size(), 1u);
    const auto& launch = launcher->launches()[0];
    // The config is not written to a file or put on the command line: "stdin:" makes xray.exe read
    // it from its input. The input must then be closed, because its end tells Xray that the config
    // is complete.
    EXPECT_EQ(launch.program, nativePath(paths->programFolder(), "xray.exe"));
    EXPECT_EQ(launch.arguments, (QStringList{"run", "-c", "stdin:"}));
    EXPECT_EQ(launch.options.workingDirectory, paths->programFolder());
    ASSERT_TRUE(launch.options.environment);
    // The seams were given PATH and ZM_SECRET, and the child gets the first alone.
    EXPECT_EQ(launch.options.environment->keys(), QStringList{"PATH"});
    // The child's pid must have been handed to the job, which is what ties the process to the
    // client.
    EXPECT_EQ(job->adopted, std::vector<qint64>{xray()->pid()});
    EXPECT_EQ(xray()->input(), windowsRuntimeConfig(kConfig).toUtf8());
    EXPECT_TRUE(xray()->inputClosed());
    EXPECT_TRUE(engine->reportsHandshake());
    EXPECT_TRUE(engine->canRecover());

    // The first sample has nothing to compare with, so its rates are 0. The second is one second
    // later: 3000 - 1000 gives a rate of 2000 and 1500 - 500 gives 1000. AdapterStats and VpnStats
    // list the two directions in opposite order.
    clock->advance(1s);
    counters = AdapterStats{3000, 1500};
    clock->advance(1s);
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0], (VpnStats{500, 1000, 0, 0, start}));
    EXPECT_EQ(samples[1], (VpnStats{1500, 3000, 1000, 2000, start}));
    EXPECT_EQ(samples[1].connectedAt.timeSpec(), Qt::UTC);
    // The adapter name is taken from the tun inbound of the config.
    EXPECT_EQ(statsNames, (QStringList{"xray0", "xray0"}));
    EXPECT_EQ(check->probes, 1); // confirmed: no check until the 20th sample

    counters.reset(); // an unreadable adapter skips the sample
    clock->advance(1s);
    EXPECT_EQ(samples.size(), 2);
    EXPECT_EQ(events, QStringList());
}

TEST_F(XrayEngineTest, RefusedProfilesThrowAndEmitNothing) {
    // The four cases are a profile that is no egress profile, an expired one, a config without a
    // tun inbound and one with the adapter name "0bad". They are refused before `connecting`, so a
    // listener sees no attempt at all.
    struct Case {
        ConnectProfilePtr profile;
        QString error;
    };
    const QString notEgress = QStringLiteral("FormatError: ") + engine_message::onlyVerifiedEgress();
    const std::vector<Case> cases{
        {std::make_shared<ConnectProfile>("demo", "MOCK"), notEgress},
        {egress(kConfig, 0), "PROFILE_EXPIRED"},
        {egress(QString(kConfig).replace("\"tun\"", "\"socks\"")), "PROFILE_INVALID"},
        {egress(QString(kConfig).replace("\"xray0\"", "\"0bad\"")), "PROFILE_INVALID"},
    };
    for (const Case& c : cases) {
        const auto outcome = run(engine->connect(c.profile));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(errorOf(outcome->error), c.error);
    }
    EXPECT_EQ(events, QStringList());
    EXPECT_TRUE(launcher->launches().empty());
}

TEST_F(XrayEngineTest, XrayThatCannotBeStartedAdoptedOrFedThrowsConnectFailedAfterConnecting) {
    enum class Break { launch, adopt, feed };
    // One engine goes through all three breaks, so a failed attempt must also leave it ready for
    // the next. Launch comes first because it yields no child; in the later rounds xray() is the
    // child of that round.
    for (const Break step : {Break::launch, Break::adopt, Break::feed}) {
        launcher->failLaunch = step == Break::launch;
        job->failAdopt = step == Break::adopt ? std::optional(win32::JobError::cannotAssign) : std::nullopt;
        feeding->failCloseInput = step == Break::feed;
        const auto outcome = run(engine->connect(egress()));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(errorOf(outcome->error), "CONNECT_FAILED");
        EXPECT_EQ(takeEvents(), QStringList{"connecting"});
        if (step != Break::launch) {
            // From the adopt step on the process is already running, so a failure has to end it or
            // it would be left behind.
            EXPECT_TRUE(xray()->killed());
        }
    }
    // No tunnel came up, so there was nothing to check.
    EXPECT_EQ(check->probes, 0);
}

TEST_F(XrayEngineTest, FirstCheckHasTwentyFiveSeconds) {
    for (const bool leakProtect : {true, false}) {
        SCOPED_TRACE(leakProtect);
        run(engine->applyPolicy(leakProtect));
        check->answer = false;
        connectOk(egress());
        // Checks run at seconds 0 to 24, which makes 25, and they fail without an event. The 26th
        // at second 25 is the last: when it fails too, the attempt times out.
        clock->advance(24s);
        EXPECT_EQ(takeEvents(), QStringList{"connecting"});
        EXPECT_EQ(check->probes, 25); // one at the start, one a second

        clock->advance(1s);
        // With protection on the guard is engaged before the failure goes out, so there is no gap
        // in which traffic could leave the tunnel unprotected.
        EXPECT_EQ(takeEvents(),
                  (QStringList{leakProtect ? "HANDSHAKE_TIMEOUT (held)" : "HANDSHAKE_TIMEOUT", "error"}));
        EXPECT_TRUE(xray()->killed());
        const auto diagnostic = engine->tunnelDiagnostic();
        ASSERT_TRUE(diagnostic);
        EXPECT_EQ(diagnostic->stage, "handshake");
        EXPECT_EQ(diagnostic->errorCode, "HANDSHAKE_TIMEOUT");
        EXPECT_EQ(diagnostic->errorText, failures::handshakeTimeout().message());

        // Five more seconds bring no check and no event, so the loop has ended with the timeout.
        clock->advance(5s);
        EXPECT_EQ(check->probes, 26);
        EXPECT_EQ(events, QStringList());
        // hold() answers whether protection is on. The guard and the probe count are then reset,
        // because the second round uses the same engine and check.
        EXPECT_EQ(hold(), leakProtect);
        run(engine->releaseTraffic());
        check->probes = 0;
    }
}

TEST_F(XrayEngineTest, CheckSucceedingInTheTwentyFourthSecondConfirmsAndReleasesTheGuard) {
    // The connect must keep this hold through its failing checks; it is the confirmation in the
    // last second before the limit that lifts it.
    ASSERT_TRUE(hold()); // held by the caller before the connect
    check->answer = false;
    connectOk(egress());
    clock->advance(23s);
    check->answer = true;
    clock->advance(1s);
    EXPECT_EQ(takeEvents(), kUp);
    EXPECT_FALSE(guard->held());
    // Passes second 25, where an unconfirmed attempt would have timed out.
    clock->advance(10s);
    EXPECT_EQ(events, QStringList());
}

TEST_F(XrayEngineTest, FailedRecheckReconnectsThenRecoversOrTimesOut) {
    const QDateTime start = clock->utcNow();
    connectOk(egress());
    // The samples of seconds 1 to 19 do no check; the one check so far is that of the connect.
    clock->advance(19s);
    EXPECT_EQ(check->probes, 1);
    check->answer = false;
    clock->advance(1s); // the 20th sample re-checks
    EXPECT_EQ(check->probes, 2);
    EXPECT_EQ(takeEvents(), (QStringList{"connecting", "connected", "reconnecting"}));
    // A failed recheck alone does not block traffic; the guard is engaged when the reconnect
    // window runs out.
    EXPECT_FALSE(guard->held());

    check->answer = true;
    // A success at second 21 confirms the tunnel anew: the connection time becomes start plus 21
    // seconds, and both the rates and the sample count begin again.
    clock->advance(1s);
    EXPECT_EQ(takeEvents(), QStringList{"connected"});
    samples.clear();
    clock->advance(1s);
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples[0].connectedAt, start.addSecs(21));
    EXPECT_EQ(samples[0].txRate, 0); // the first sample of a confirmation

    // It is second 22 now, one sample after the confirmation. These 18 seconds lead to second 40
    // and sample 19, so the 20th sample and its recheck fall on second 41.
    clock->advance(18s);
    check->answer = false;
    clock->advance(1s); // again the 20th sample since the confirmation
    EXPECT_EQ(takeEvents(), QStringList{"reconnecting"});
    // The reconnect window is also 25 seconds, counted from the failed recheck: 24 pass quietly
    // and the next one ends it.
    clock->advance(24s);
    EXPECT_EQ(events, QStringList());
    clock->advance(1s);
    EXPECT_EQ(takeEvents(), (QStringList{"HANDSHAKE_TIMEOUT (held)", "error"}));
    EXPECT_TRUE(xray()->killed());
}

TEST_F(XrayEngineTest, XrayEndingOnItsOwnReportsNetworkUnavailableAfterHoldingTraffic) {
    for (const bool leakProtect : {true, false}) {
        SCOPED_TRACE(leakProtect);
        run(engine->applyPolicy(leakProtect));
        connectOk(egress());
        takeEvents();
        // An exit the engine did not ask for is a failure of the tunnel. Unlike the check timeout
        // it leaves no diagnostic behind.
        xray()->exit(1);
        clock->settle();
        EXPECT_EQ(takeEvents(),
                  (QStringList{leakProtect ? "NETWORK_UNAVAILABLE (held)" : "NETWORK_UNAVAILABLE", "error"}));
        EXPECT_EQ(engine->tunnelDiagnostic(), std::nullopt);
        const auto probe = run(engine->probeTunnel());
        EXPECT_EQ(probe->value, kNoAnswer);
        // The count is taken after the exit, so three seconds without a new check or sample show
        // that the loop stopped with the process. No second passed while the tunnel was up, hence
        // no samples at all.
        const int probes = check->probes;
        clock->advance(3s);
        EXPECT_EQ(check->probes, probes);
        EXPECT_EQ(samples.size(), 0);
        run(engine->releaseTraffic());
    }
}

TEST_F(XrayEngineTest, PrepareChecksComponentsThenAdministratorRights) {
    // A diagnostic left in the wrapped engine by an earlier attempt; a successful prepare has to
    // clear it there too, or it would be shown for the new one.
    wireGuard->diagnostic = TunnelDiagnostic{"install", "CONNECT_FAILED", "x", {}, {}};
    const auto ready = run(engine->prepare());
    EXPECT_EQ(ready->value, std::optional(true));
    EXPECT_EQ(engine->tunnelDiagnostic(), std::nullopt);

    administrator = false;
    // Missing rights are an answer, false with events, whereas a missing component below is thrown
    // and emits nothing.
    const auto refused = run(engine->prepare());
    EXPECT_EQ(refused->value, std::optional(false));
    EXPECT_EQ(takeEvents(), (QStringList{"PERMISSION_DENIED", "error"}));
    EXPECT_EQ(engine->tunnelDiagnostic()->errorCode, "PERMISSION_DENIED");
    EXPECT_EQ(engine->tunnelDiagnostic()->stage, "prepare");

    // The rights are still missing at this point, so XRAY_MISSING instead of PERMISSION_DENIED
    // proves that the components are checked first.
    ASSERT_TRUE(QFile::remove(nativePath(paths->programFolder(), "wintun.dll")));
    const auto missing = run(engine->prepare());
    EXPECT_EQ(errorOf(missing->error), "XRAY_MISSING");
    EXPECT_EQ(events, QStringList());
    EXPECT_EQ(engine->tunnelDiagnostic()->errorText, failures::xrayMissing().message());
}

TEST_F(XrayEngineTest, WireGuardLineIsForwardedWithTheDoubledError) {
    connectOk(wireGuardLine());
    EXPECT_EQ(wireGuard->connected, QStringList{"7"});
    EXPECT_EQ(wireGuard->overrides, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(resolver.looked, QStringList{"wg.example.net"}); // remembered while lookups work

    wireGuard->emitStatus(VpnStatus::connected);
    const VpnStats traffic{10, 20, 1, 2, clock->utcNow()};
    wireGuard->emitStats(traffic);
    // Thirty seconds would bring samples and a recheck in the egress mode; here the statistics are
    // just the forwarded ones and the tunnel check stays unused.
    clock->advance(30s);
    EXPECT_EQ(takeEvents(), kUp);
    EXPECT_EQ(samples, QList{traffic});
    EXPECT_EQ(check->probes, 0);

    wireGuard->connectError = std::make_exception_ptr(failures::profileExpired());
    // The wrapped engine's error reaches the caller with its code intact. The fake emits
    // `connecting` before it throws, which is why that event leads the list below.
    const auto refused = run(engine->connect(wireGuardLine()));
    EXPECT_EQ(errorOf(refused->error), "PROFILE_EXPIRED");
    wireGuard->connectError = nullptr;

    // The fake sends the failure and then `error`. Both are forwarded and the Xray engine adds an
    // `error` of its own, so listeners must be ready for two.
    wireGuard->emitFailure(failures::configDirUntrusted());
    EXPECT_EQ(takeEvents(), (QStringList{"connecting", "CONFIG_DIR_UNTRUSTED", "error", "error"}));

    const auto key = run(engine->publicKey("acct:dev"));
    EXPECT_EQ(key->value, std::optional<QString>("key-of-acct:dev"));
    wireGuard->diagnostic = TunnelDiagnostic{"install", "CONNECT_FAILED", "x", {}, {}};
    EXPECT_EQ(engine->tunnelDiagnostic(), wireGuard->diagnostic);
    const auto probe = run(engine->probe("edge.example.net", 443));
    // The outer optional tells whether the task yielded a value, the inner one is the latency it
    // yielded.
    EXPECT_EQ(probe->value, std::optional<std::optional<qint64>>(42));
    EXPECT_EQ(wireGuard->probes, QStringList{"edge.example.net:443"});
}

TEST_F(XrayEngineTest, LostWireGuardServiceHoldsTrafficUntilATunnelConnects) {
    for (const bool leakProtect : {true, false}) {
        SCOPED_TRACE(leakProtect);
        run(engine->applyPolicy(leakProtect));
        connectOk(wireGuardLine());
        ASSERT_TRUE(wireGuard->hasServiceLossHook());
        // The fake awaits the hook before it reports. The hook engages the guard, so the failure
        // already carries "(held)"; with protection off the same loss leaves the guard alone.
        run(wireGuard->loseService());
        EXPECT_EQ(takeEvents(),
                  (QStringList{"connecting",
                               leakProtect ? "TUNNEL_SERVICE_STOPPED (held)" : "TUNNEL_SERVICE_STOPPED",
                               "error", "error"}));
        // The old loss must not mark the new tunnel: once the wrapped engine reports `connected`,
        // the guard is open again.
        connectOk(wireGuardLine());
        wireGuard->emitStatus(VpnStatus::connected);
        EXPECT_EQ(takeEvents(), kUp);
        EXPECT_FALSE(guard->held());
    }
}

TEST_F(XrayEngineTest, SwitchingBetweenWireGuardAndEgressStopsTheOtherQuietly) {
    connectOk(egress());
    const auto first = xray();
    connectOk(wireGuardLine());
    EXPECT_TRUE(first->killed());
    // Lets the end of the killed process arrive. The engine ended it itself, so no
    // NETWORK_UNAVAILABLE may appear among the events.
    clock->settle();
    EXPECT_EQ(takeEvents(), (QStringList{"connecting", "connected", "connecting"}));

    wireGuard->emitStatus(VpnStatus::connected);
    connectOk(egress());
    // The wrapped tunnel was disconnected, yet its `disconnecting` and `disconnected` do not show
    // below: to the user a switch is one connect, not a loss.
    EXPECT_EQ(wireGuard->disconnects, 1);
    EXPECT_EQ(takeEvents(), (QStringList{"connected", "connecting", "connected"}));
    EXPECT_FALSE(first == xray());
}

TEST_F(XrayEngineTest, DisconnectOrHoldDuringThePinLookupEndsTheConnectSilently) {
    // While traffic is held, a connect first looks its hosts up for pins,
    // which may take seconds; what the user does meanwhile wins.
    for (const bool wireGuardLineCase : {false, true}) {
        for (const bool byHold : {false, true}) {
            SCOPED_TRACE(int(wireGuardLineCase) * 10 + int(byHold));
            // The hold makes the connect look up its host first, and `slow` then keeps that lookup
            // open, so the next step falls in the middle of it.
            ASSERT_TRUE(hold());
            takeEvents();
            const std::size_t launches = launcher->launches().size();
            const qsizetype wireGuardConnects = wireGuard->connected.size();
            resolver.slow.emplace();
            const auto connecting = start(engine->connect(wireGuardLineCase ? wireGuardLine() : egress()));
            clock->settle();
            ASSERT_FALSE(connecting->done);
            if (byHold)
                ASSERT_TRUE(hold());
            else
                run(engine->disconnect());
            // Taken before the lookup ends, so that what the overtaking step emitted is kept apart
            // from what the stale connect might still emit, which must be nothing.
            const QStringList overtaken = takeEvents();
            // `slow` is emptied before its completion, so later lookups do not wait at it. The
            // five seconds after it give the overtaken connect time to start something, which it
            // must not do.
            std::exchange(resolver.slow, std::nullopt)->setValue();
            clock->advance(5s);
            EXPECT_TRUE(connecting->done);
            EXPECT_EQ(errorOf(connecting->error), QString());
            EXPECT_EQ(takeEvents(), QStringList());
            EXPECT_EQ(launcher->launches().size(), launches);
            EXPECT_EQ(wireGuard->connected.size(), wireGuardConnects);
            EXPECT_EQ(overtaken, byHold ? QStringList() : (QStringList{"disconnecting", "disconnected"}));
            // A hold leaves the guard engaged and a disconnect lifts it; the connect that was
            // overtaken may change neither.
            EXPECT_EQ(guard->held(), byHold);
            // Opens the guard again, so the next round begins without a hold.
            run(engine->disconnect());
            takeEvents();
        }
    }
}

TEST_F(XrayEngineTest, HoldWhileAnEgressConnectRemovesTheWireGuardTunnelStopsTheConnect) {
    connectOk(wireGuardLine());
    wireGuard->emitStatus(VpnStatus::connected);
    // The egress connect must first take down the WireGuard tunnel. The gate stops that teardown
    // halfway, which opens the moment for the hold.
    wireGuard->disconnectGate.emplace();
    const auto connecting = start(engine->connect(egress()));
    clock->settle();
    ASSERT_EQ(wireGuard->disconnects, 1);
    ASSERT_FALSE(connecting->done);
    takeEvents();

    ASSERT_TRUE(hold());
    std::exchange(wireGuard->disconnectGate, std::nullopt)->setValue();
    clock->advance(5s);
    EXPECT_TRUE(connecting->done);
    EXPECT_EQ(errorOf(connecting->error), QString());
    // No xray.exe, so no first check that would release the guard.
    EXPECT_EQ(launcher->launches().size(), 0u);
    EXPECT_TRUE(guard->held());
    EXPECT_EQ(takeEvents(), QStringList());
}

TEST_F(XrayEngineTest, DisconnectStopsTheTunnelAndReleasesTheGuard) {
    ASSERT_TRUE(hold());
    check->gate.emplace(); // the tunnel stays unconfirmed, the guard held
    start(engine->connect(egress()));
    clock->settle();
    const auto outcome = run(engine->disconnect());
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(errorOf(outcome->error), QString());
    EXPECT_TRUE(xray()->killed());
    EXPECT_FALSE(guard->held());
    // The check answers after the disconnect, and with success. It belongs to a tunnel that is
    // gone, so no `connected` may follow.
    check->open(true);
    clock->advance(2s);
    EXPECT_EQ(takeEvents(), (QStringList{"connecting", "disconnecting", "disconnected"}));
    // The wrapped engine is told to disconnect even though the tunnel was an egress one.
    EXPECT_EQ(wireGuard->disconnects, 1);

    connectOk(wireGuardLine());
    takeEvents();
    run(engine->disconnect());
    EXPECT_EQ(wireGuard->disconnects, 2);
    EXPECT_EQ(events, QStringList()); // the wrapped engine's own events are dropped
}

// A hold or a connect begun while the wrapped tunnel is still torn down is
// newer: the disconnect's end neither lifts that hold nor reports the
// newer tunnel gone.
TEST_F(XrayEngineTest, ADisconnectOvertakenDuringItsTeardownLeavesTheNewerStepAlone) {
    for (const bool byHold : {true, false}) {
        SCOPED_TRACE(byHold ? "hold" : "connect");
        // Each round gets a fresh engine, so the step that overtook the first disconnect does not
        // influence the second round.
        makeEngine(Delivery::synchronous);
        connectOk(egress());
        wireGuard->disconnectGate.emplace();
        const auto disconnecting = start(engine->disconnect());
        clock->settle();
        ASSERT_FALSE(disconnecting->done);
        takeEvents();
        if (byHold) {
            ASSERT_TRUE(hold());
        } else {
            check->gate.emplace(); // the egress tunnel stays in its check window
            start(engine->connect(egress()));
            clock->settle();
        }
        // The old teardown ends after the newer step. Its last part, opening the guard and
        // emitting `disconnected`, has to be dropped, or it would undo that step.
        std::exchange(wireGuard->disconnectGate, std::nullopt)->setValue();
        clock->advance(1s);
        EXPECT_TRUE(disconnecting->done);
        EXPECT_EQ(guard->held(), byHold);
        EXPECT_FALSE(takeEvents().contains(QStringLiteral("disconnected")));
        // The gate exists in the connect round alone. False is the answer because the waiting
        // check must not confirm the tunnel before the cleanup.
        if (check->gate)
            check->open(false);
        run(engine->disconnect());
    }
}

TEST_F(XrayEngineTest, UnconfirmedWrappedTeardownFailsTheDisconnectAfterReleasingTheGuard) {
    // The fake tells of a failed uninstall on its streams while its task ends normally, so the
    // engine has to turn an event into a thrown error. This must work in both delivery modes of
    // those streams.
    for (const Delivery delivery : {Delivery::synchronous, Delivery::posted}) {
        for (const bool wireGuardMode : {false, true}) {
            SCOPED_TRACE(int(delivery) * 10 + int(wireGuardMode));
            makeEngine(delivery);
            if (wireGuardMode) {
                connectOk(wireGuardLine());
                run(wireGuard->loseService()); // holds traffic, the tunnel stays in the WireGuard mode
            } else {
                ASSERT_TRUE(hold());
            }
            ASSERT_TRUE(guard->held());
            takeEvents();
            wireGuard->failUninstall = true;
            const auto outcome = run(engine->disconnect());
            ASSERT_TRUE(outcome->done);
            EXPECT_EQ(errorOf(outcome->error), "DISCONNECT_FAILED");
            // The failure must not leave the user cut off: the guard opens although the teardown
            // is unconfirmed.
            EXPECT_FALSE(guard->held());
            // Thrown, not emitted; and no claim that the tunnel is gone.
            EXPECT_EQ(takeEvents(), wireGuardMode ? QStringList() : QStringList{"disconnecting"});

            wireGuard->failUninstall = false;
            wireGuard->disconnectError = std::make_exception_ptr(StateError("sc.exe missing"));
            // The disconnect above opened the guard, so it is engaged again to show that an
            // exception thrown by the wrapped engine opens it as well.
            ASSERT_TRUE(hold());
            const auto thrown = run(engine->disconnect());
            EXPECT_EQ(errorOf(thrown->error), "other");
            EXPECT_FALSE(guard->held());
            takeEvents();
        }
    }
}

TEST_F(XrayEngineTest, HoldTrafficEngagesTheGuardAndTearsDownOnlyWithProtectionOn) {
    // Collected over all four rounds without duplicates, in the order of first appearance, which
    // the final comparison depends on.
    QStringList permitted;
    for (const bool wireGuardMode : {false, true}) {
        for (const bool leakProtect : {true, false}) {
            SCOPED_TRACE(int(wireGuardMode) * 10 + int(leakProtect));
            run(engine->applyPolicy(leakProtect));
            connectOk(wireGuardMode ? wireGuardLine() : egress());
            takeEvents();
            // The wrapped engine's count grows through the rounds, so a round is judged by the
            // difference.
            const int disconnects = wireGuard->disconnects;
            EXPECT_EQ(hold(), leakProtect);
            EXPECT_EQ(guard->held(), leakProtect);
            // The filters are read while the hold is on, before releaseTraffic below ends it.
            for (const auto& filter : filtering->installed)
                for (const auto& path : filter.appPaths)
                    if (!path.empty() && !permitted.contains(QString::fromStdU16String(path)))
                        permitted.append(QString::fromStdU16String(path));
            if (wireGuardMode)
                EXPECT_EQ(wireGuard->disconnects - disconnects, leakProtect ? 1 : 0);
            else
                EXPECT_EQ(xray()->killed(), leakProtect);
            clock->advance(2s);
            EXPECT_EQ(events, QStringList()); // no failure for a tunnel the engine stopped
            run(engine->releaseTraffic());
            EXPECT_FALSE(guard->held());
            // Where protection is off the tunnel is still up, so it is taken down before the next
            // round.
            run(engine->disconnect());
            takeEvents();
        }
    }
    // The programs let through: the client itself and xray.exe (there is no
    // wireguard.exe in this test's folder).
    EXPECT_EQ(permitted, (QStringList{QCoreApplication::applicationFilePath(),
                                      nativePath(paths->programFolder(), "xray.exe")}));
}

TEST_F(XrayEngineTest, CheckInFlightWhenTrafficIsHeldCannotReleaseTheGuard) {
    // Keeps the first check open while the hold stops the tunnel. Its later success would normally
    // confirm the tunnel and open the guard, so the engine has to notice that the check is out of
    // date.
    check->gate.emplace();
    const auto connecting = start(engine->connect(egress()));
    clock->settle();
    ASSERT_TRUE(hold());
    check->open(true);
    clock->settle();
    EXPECT_TRUE(connecting->done);
    EXPECT_EQ(errorOf(connecting->error), QString());
    EXPECT_TRUE(guard->held());
    clock->advance(5s);
    // The one probe is the held one; after the hold there is no further check.
    EXPECT_EQ(check->probes, 1);
    EXPECT_EQ(takeEvents(), QStringList{"connecting"});
}

TEST_F(XrayEngineTest, EgressStatisticsInFlightDoNotReachTheWireGuardTunnel) {
    connectOk(egress());
    // The sample of the first second is now waiting for its counters. By the time they arrive the
    // WireGuard tunnel has replaced the egress one, and the reading must be dropped instead of
    // being shown as its traffic.
    statsGate.emplace();
    clock->advance(1s);
    connectOk(wireGuardLine());
    std::exchange(statsGate, std::nullopt)->setValue();
    clock->settle();
    EXPECT_TRUE(samples.isEmpty());
}

TEST_F(XrayEngineTest, LateFailedCheckLeavesTheWireGuardTunnelThatReplacedTheEgressOne) {
    check->answer = false;
    connectOk(egress());
    // The checks of seconds 0 to 24 have failed, so the next one decides about the timeout. It is
    // held at the gate while the other tunnel takes over.
    clock->advance(24s);
    check->gate.emplace();
    clock->advance(1s); // the check that would time the attempt out is in flight
    connectOk(wireGuardLine());
    check->open(false);
    clock->settle();
    // Acting on the late failure would tear down or block the new tunnel; neither may happen, and
    // no HANDSHAKE_TIMEOUT is reported.
    EXPECT_EQ(wireGuard->disconnects, 0);
    EXPECT_FALSE(guard->held());
    EXPECT_EQ(takeEvents(), (QStringList{"connecting", "connecting"}));
    wireGuard->emitStatus(VpnStatus::connected);
    EXPECT_EQ(takeEvents(), QStringList{"connected"});
}

TEST_F(XrayEngineTest, ProbeTunnelSamplesTheRunningTunnel) {
    const auto probeTunnel = [this] {
        const auto outcome = start(engine->probeTunnel());
        // Twenty seconds are enough for the slowest probe below to be given up. A task without a
        // value returns -1, which keeps an unfinished probe apart from one that found nothing.
        clock->advance(20s);
        return outcome->value.value_or(std::optional<qint64>(-1));
    };
    EXPECT_EQ(probeTunnel(), std::nullopt);

    connectOk(wireGuardLine());
    // A WireGuard tunnel is judged by the age of its handshake. Up to 200 seconds it counts as
    // alive and the answer is 1, whatever the age; 201 seconds or no handshake give no answer.
    for (const auto& [age, answer] : std::vector<std::pair<std::optional<qint64>, std::optional<qint64>>>{
             {0, 1}, {200, 1}, {201, std::nullopt}, {std::nullopt, std::nullopt}}) {
        wireGuard->handshakeAge = age;
        EXPECT_EQ(probeTunnel(), answer);
    }

    connectOk(egress());
    // For an egress tunnel the probe measures the check itself on the virtual clock, so a delay of
    // 120 ms returns 120. A check of 15001 ms is too slow, and one that fails gives no latency
    // even when it is quick.
    check->delay = 120ms;
    EXPECT_EQ(probeTunnel(), 120);
    check->delay = 15001ms;
    EXPECT_EQ(probeTunnel(), std::nullopt);
    check->delay = 0ms;
    check->answer = false;
    EXPECT_EQ(probeTunnel(), std::nullopt);
}

TEST_F(XrayEngineTest, NetworkEpochCountsChangesOfThePhysicalNetwork) {
    const auto epoch = [this] { return run(engine->networkEpoch())->value.value_or(-1); };
    // The first reading makes the epoch 1. The tunnel's own adapter leaves it there, since
    // otherwise bringing a tunnel up would look like a network change.
    network->list = {{"Ethernet", {"192.168.1.20"}}};
    EXPECT_EQ(epoch(), 1);
    network->list.append(NetworkInterfaceEntry{"xray0", {"172.19.0.1"}});
    EXPECT_EQ(epoch(), 1);
    // One more address on the physical adapter counts as a change, 1 to 2.
    network->list[0].addresses.append("192.168.1.21");
    EXPECT_EQ(epoch(), 2);
    // A list that cannot be read also counts as a change, 2 to 3, rather than as a quiet network.
    network->fail = true;
    EXPECT_EQ(epoch(), 3);
}

TEST_F(XrayEngineTest, LineHostsWarmUpAtMostThirtyTwoNamesOneRunAtATime) {
    // The first entry is already an address and needs no lookup. Of the forty names after it, h0
    // to h31 are looked up and the rest are left out.
    LineHosts hosts{{"w1", "203.0.113.9"}};
    for (int i = 0; i < 40; ++i)
        hosts.append(LineHost{QString("e%1").arg(i), QString("h%1.example.net").arg(i)});
    hosts.append(LineHost{"e99", "h0.example.net"});
    resolver.slow.emplace();
    engine->noteLineHosts(hosts);
    clock->settle();
    EXPECT_EQ(resolver.looked, QStringList{"h0.example.net"}); // one after another
    // A list that comes during a run is dropped, not queued: the name is looked up later because
    // the same list is passed again after the run.
    engine->noteLineHosts({{"e1", "other.example.net"}});
    // Opens the waiting lookup. The table is empty, so these lookups fail, and the run still goes
    // on to the next name.
    auto slow = std::exchange(resolver.slow, std::nullopt);
    slow->setValue();
    clock->advance(200s);
    ASSERT_EQ(resolver.looked.size(), 32);
    EXPECT_EQ(resolver.looked.last(), "h31.example.net");

    engine->noteLineHosts({{"e1", "other.example.net"}});
    clock->settle();
    EXPECT_EQ(resolver.looked.last(), "other.example.net");
}

TEST_F(XrayEngineTest, WhileTheGuardHoldsTunnelsStartFromRememberedAddresses) {
    resolver.answers["wg.example.net"] = {QHostAddress("198.51.100.4")};
    resolver.answers["edge.example.net"] = {QHostAddress("192.0.2.7"), QHostAddress("2001:db8::7")};
    // The guard is open during these two connects, so both use the names as they are, with no
    // override and an unchanged config, and the addresses found are remembered for later.
    connectOk(wireGuardLine());
    connectOk(egress());
    EXPECT_EQ(xray()->input(), windowsRuntimeConfig(kConfig).toUtf8());
    // An address given for the line itself, kept under the line's id and not under a host name.
    engine->noteLineHosts({{"w7", "203.0.113.9"}});
    ASSERT_TRUE(hold());
    resolver.answers.clear(); // name lookups are blocked now

    // This host was resolved earlier, so its remembered address is used with the port of the
    // endpoint.
    connectOk(wireGuardLine());
    ASSERT_TRUE(hold());
    // This host was never resolved. The line carries an issued key, so the address noted for "w7"
    // is used; the next connect to the same host has no key and gets no override.
    connectOk(wireGuardLine("fresh.example.net:51820", kServerKey));
    ASSERT_TRUE(hold());
    connectOk(wireGuardLine("fresh.example.net:51820"));
    EXPECT_EQ(wireGuard->overrides,
              (QList<std::optional<QString>>{std::nullopt, QString("198.51.100.4:51820"),
                                             QString("203.0.113.9:51820"), std::nullopt}));

    ASSERT_TRUE(hold());
    connectOk(egress());
    const QString fed = QString::fromUtf8(xray()->input());
    // Two addresses were remembered for the host, but the pin holds just the IPv4 one.
    EXPECT_TRUE(fed.contains(R"("hosts":{"edge.example.net":["192.0.2.7"]})")) << fed.toStdString();
    EXPECT_TRUE(fed.contains(R"("domainStrategy":"UseIP")"));
}

TEST_F(XrayEngineTest, DisposeStopsEverythingAndLeavesTheEngineInert) {
    ASSERT_TRUE(hold());
    // The connect is still waiting for its first check when the engine is disposed, so dispose has
    // a process, a hold and a pending check to deal with at once.
    check->gate.emplace();
    start(engine->connect(egress()));
    clock->settle();
    takeEvents();
    engine->dispose();
    clock->settle();
    EXPECT_TRUE(xray()->killed());
    EXPECT_FALSE(guard->held());
    EXPECT_EQ(job->releases, 1);
    EXPECT_TRUE(wireGuard->disposed);
    EXPECT_FALSE(wireGuard->hasServiceLossHook());
    EXPECT_FALSE(engine->reportsHandshake());
    EXPECT_FALSE(engine->canRecover());
    EXPECT_FALSE(engine->supportsLatencyProbe());

    // The pending check succeeds after the dispose. Nothing may come of it, neither an event nor a
    // sample loop in the thirty seconds that follow.
    check->open(true);
    clock->advance(30s);
    // After dispose the calls give neutral answers instead of throwing, so callers that are still
    // winding down need no special case.
    EXPECT_EQ(run(engine->prepare())->value, std::optional(false));
    EXPECT_EQ(run(engine->probeTunnel())->value, kNoAnswer);
    EXPECT_EQ(run(engine->probe("edge.example.net", 443))->value, kNoAnswer);
    EXPECT_EQ(run(engine->networkEpoch())->value, std::optional<qint64>(0));
    EXPECT_FALSE(hold());
    engine->noteLineHosts({{"e1", "late.example.net"}});
    clock->settle();
    EXPECT_FALSE(resolver.looked.contains("late.example.net"));
    EXPECT_EQ(events, QStringList());

    // Nothing brings a tunnel up any more.
    run(engine->connect(wireGuardLine()));
    run(engine->connect(egress()));
    clock->advance(30s);
    EXPECT_TRUE(wireGuard->connected.isEmpty());
    // The one launch is that of the connect before the dispose.
    EXPECT_EQ(launcher->launches().size(), 1u);
    // The wrapped engine was disposed, not disconnected; dispose alone ends its part.
    EXPECT_EQ(wireGuard->disconnects, 0);

    // A second dispose has no effect, and the job is not released twice.
    engine->dispose();
    clock->settle();
    EXPECT_EQ(job->releases, 1);
}
