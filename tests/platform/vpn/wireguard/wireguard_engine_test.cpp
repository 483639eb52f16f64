// The WireGuard engine against a scripted process runner on the virtual
// clock: the commands and their order, the configuration folder, the waits,
// sampling, teardown, disconnect and the races between attempts.

#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/wireguard/config_folder.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"
#include "tests/platform/vpn/wireguard/engine_events.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/process/scripted_process_runner.h"
#include "tests/support/started.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace zm;
using namespace zm::vpn;
using Answer = zm::test::ScriptedProcessRunner::Answer;

namespace {

const QString kIssuedKey = "oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM=";
const QString kServerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";
const QString kService = "WireGuardTunnel$zomel";
// The readback prints the owner's identifier on the first line and then the identifiers that hold
// access, one to a line. The refusal cases below rely on that order: a foreign owner replaces the
// first line, an extra principal is appended at the end.
const QString kTrustedAcl = "S-1-5-32-544\r\nS-1-5-18\r\nS-1-5-32-544\r\n";

// The fourth field, false here, marks a program that cannot be started at all when true. The fifth
// is an optional gate that holds the answer back until a test completes it.
Answer ok(QString out = {}) {
    return Answer{0, std::move(out), {}, false, {}};
}

Answer exitWith(int code, QString out = {}, QString err = {}) {
    return Answer{code, std::move(out), std::move(err), false, {}};
}

// The number in the STATE line stays 4 whatever the word is, so the engine has to go by the word.
// serviceState("STOPPED") prints "4  STOPPED", and the tests still expect STOPPED to be reported.
// ABSENT is no state word of the tool: it becomes exit code 1060 with the matching text.
Answer serviceState(const QString& word) {
    if (word == "ABSENT")
        return exitWith(1060, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                              "The specified service does not exist as an installed service.\r\n");
    return ok(
        "\r\nSERVICE_NAME: WireGuardTunnel$zomel\r\n        TYPE               : 10  WIN32_OWN_PROCESS\r\n"
        "        STATE              : 4  " +
        word + " \r\n        WIN32_EXIT_CODE    : 0  (0x0)\r\n");
}

// Two tab-separated lines, the interface first and then its one peer. The peer's last four fields
// are the handshake time in Unix seconds, bytes received, bytes sent and the keepalive. A
// handshake of 0 means that none has happened yet.
Answer dumpWith(qint64 handshake, qint64 rx, qint64 tx) {
    return ok(
        QString("privkey\tpubkey\t51820\toff\n%1\t(none)\t198.51.100.7:51820\t0.0.0.0/0\t%2\t%3\t%4\t25\n")
            .arg(kServerKey)
            .arg(handshake)
            .arg(rx)
            .arg(tx));
}

class FakeResolver final : public NameResolver {
public:
    QMap<QString, QList<QHostAddress>> answers;
    // While set, lookups hang until the test completes it. Copies of a Completion share their
    // state, so completing the test's own copy releases the lookup.
    std::optional<Completion<void>> gate;
    QStringList asked;

    // The host is noted before the wait, so `asked` also holds lookups that are still hanging. The
    // parameter is taken by value because the coroutine uses it again after it resumes.
    Task<QList<QHostAddress>> lookup(QString host) override {
        asked.push_back(host);
        if (gate) {
            // The waiting coroutine keeps its own copy, so a test may replace or clear the gate
            // while a lookup hangs on it.
            Completion<void> wait = *gate;
            co_await wait.wait();
        }
        // A host without an entry fails like an unknown name. An entry with only IPv6 addresses is
        // a different case: the lookup succeeds but brings no IPv4 address.
        if (!answers.contains(host))
            throw LookupError("no such host");
        co_return QList<QHostAddress>(answers.value(host));
    }
};

class FakeNetworkInfo final : public NetworkInfo {
public:
    QList<NetworkInterfaceEntry> list;
    // Turns the listing into an exception, to show that the engine connects without it.
    bool fails = false;
    QList<NetworkInterfaceEntry> interfaces() const override {
        if (fails)
            throw std::runtime_error("no interface list");
        return list;
    }
};

class FakeTcpProbe final : public TcpProbe {
public:
    std::optional<qint64> answer = 42;
    bool fails = false;
    std::vector<std::tuple<QString, int, Millis>> calls;
    // The call is recorded before the failure is thrown, so a test can tell a refused connection
    // from a probe that was never tried.
    Task<std::optional<qint64>> connectMs(QString host, int port, Millis limit) override {
        calls.emplace_back(host, port, limit);
        if (fails)
            throw std::runtime_error("connect refused");
        co_return answer;
    }
};

// What the scripted machine answers. Lists answer one call each, in order;
// their last entry answers every call after.
struct Machine {
    // The first two answers go to the queries ahead of the install. RUNNING then answers the query
    // after the install and whatever follows, including the one a disconnect makes.
    QStringList serviceStates{"ABSENT", "ABSENT", "RUNNING"};
    std::vector<Answer> installs{ok()};
    std::vector<Answer> uninstalls{ok()};
    std::vector<Answer> dumps{}; // default: a fresh handshake
    std::vector<Answer> acls{ok(kTrustedAcl)};
    std::vector<Answer> icacls{ok()};
    Answer dumpLog = ok("[TUN] [zomel] Startup complete\r\n");
};

class WireGuardEngineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    standin::StandinPlatformPaths paths{dir.path()};
    // Shared with the engine, which keeps the same runner for its whole life.
    std::shared_ptr<test::ScriptedProcessRunner> runnerOwner =
        std::make_shared<test::ScriptedProcessRunner>();
    // Tests write `runner = {}` to drop the script and the recorded calls. This assigns into the
    // shared object, so the engine goes on with the emptied runner and needs no new one.
    test::ScriptedProcessRunner& runner = *runnerOwner;
    test::FakeSecureStore store;
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    VirtualClock& clock = *clockOwner;
    FakeResolver resolver;
    FakeNetworkInfo network;
    FakeTcpProbe probe;
    // The engine takes its parts from the members above, so they must stay declared before it:
    // members are built in this order and destroyed in reverse.
    WindowsWireGuardEngine engine{{runnerOwner, paths, store, clockOwner, resolver, network, probe}};

    // Declared after the engine because it is built on it, and therefore destroyed first. The
    // three references below are short names for its lists.
    test::EngineEvents events{engine};
    std::vector<VpnStatus>& statuses = events.statuses;
    std::vector<VpnFailure>& failures = events.failures;
    std::vector<VpnStats>& stats = events.stats;

    // The tests work out the tool paths on their own, so a tool started from another place would
    // find no scripted answer and fail the comparison of calls.
    const QString sc = paths.systemFolder() + "/sc.exe";
    const QString netsh = paths.systemFolder() + "/netsh.exe";
    const QString icacls = paths.systemFolder() + "/icacls.exe";
    const QString powershell = paths.systemFolder() + "/WindowsPowerShell/v1.0/powershell.exe";
    const QString wireguard = paths.wireGuardFolder() + "/wireguard.exe";
    const QString wg = paths.wireGuardFolder() + "/wg.exe";
    const QString folder = paths.programDataFolder() + "/ZomelVPN";
    const QString configPath = folder + "/zomel.conf";

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Every check of the file's presence or content uses the fixture's path. If the engine
        // wrote elsewhere, the checks for a wiped file would pass for nothing.
        ASSERT_EQ(engine.configPath(), configPath);
    }

    // Follows the virtual wall clock, so it also moves when a test shifts the system time.
    qint64 nowSeconds() const { return clock.utcNow().toSecsSinceEpoch(); }

    // Registers answers for the tools on the connect and disconnect roads. It takes the machine by
    // value because the default dump is filled in here. Call it after `runner = {}`, since
    // resetting drops what was registered.
    void script(Machine machine) {
        // The default handshake has to carry the present virtual time. One stamped much earlier
        // would count as older than the attempt and leave the tunnel unconfirmed.
        if (machine.dumps.empty())
            machine.dumps.push_back(dumpWith(nowSeconds(), 1000, 500));
        sequence(sc, {"query", kService}, [&] {
            std::vector<Answer> answers;
            for (const QString& word : machine.serviceStates)
                answers.push_back(serviceState(word));
            return answers;
        }());
        // The arguments are matched as a prefix, so the configuration path that follows the switch
        // need not be given. The ACL readback below leaves out its script text in the same way.
        sequence(wireguard, {"/installtunnelservice"}, machine.installs);
        sequence(wireguard, {"/uninstalltunnelservice", "zomel"}, machine.uninstalls);
        runner.on(wireguard, {"/dumplog"}, machine.dumpLog);
        sequence(wg, {"show", "zomel", "dump"}, machine.dumps);
        sequence(powershell, {"-NoProfile", "-NonInteractive", "-Command"}, machine.acls);
        // With an empty prefix the icacls calls share one list, answered in the order of the road:
        // take ownership, lock the folder, lock the file. A test makes one step fail by its
        // position in that list.
        sequence(icacls, {}, machine.icacls);
        runner.on(netsh, {"advfirewall", "firewall"}, ok());
    }

    // Each answer but the last is registered for one call, the last with -1 for any number of
    // calls. ABSENT, ABSENT, RUNNING is thus registered with 1, 1 and -1. An empty list registers
    // nothing.
    void sequence(const QString& program, const QStringList& prefix, const std::vector<Answer>& answers) {
        for (std::size_t i = 0; i < answers.size(); ++i)
            runner.on(program, prefix, answers[i], i + 1 == answers.size() ? -1 : 1);
    }

    // The defaults describe a profile that connects: it expires 300 virtual seconds from now and
    // brings its own key. Passing nullopt for the key makes the engine use the stored pair. The
    // IPv6 DNS server is there to be left out of the file, as the tunnel address is IPv4.
    std::shared_ptr<WireGuardProfile> profile(QString endpoint = "198.51.100.7:51820",
                                              std::optional<QString> issued = kIssuedKey,
                                              QStringList dns = {"1.1.1.1", "2001:db8::53"}) {
        return std::make_shared<WireGuardProfile>("n1", "A1:D1", std::move(endpoint), kServerKey,
                                                  "10.7.0.2/32", std::move(issued), std::move(dns),
                                                  clock.utcNow().addSecs(300));
    }

    // Runs the task as far as it gets without the virtual time moving. What still waits for a
    // timer or a gate stays pending, and the caller looks at `done`.
    std::shared_ptr<zm::test::Started<void>> start(Task<void> task) {
        auto outcome = zm::test::start(std::move(task));
        clock.settle();
        return outcome;
    }

    // For attempts that need no time to pass. A failed connection does not surface here: the
    // engine reports it through its failure and status events while the task itself ends normally.
    // The assertions leave this helper only, so the calling test goes on after them.
    void connect(ConnectProfilePtr p) {
        auto outcome = start(engine.connect(std::move(p)));
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error) << describeException(outcome->error).toStdString();
    }

    // Program file names and arguments of every call, from the `from`th on.
    std::vector<QString> calls(std::size_t from = 0) const {
        // The starting index lets a test skip the calls it has already checked. It counts from the
        // last reset of the runner.
        std::vector<QString> list;
        for (std::size_t i = from; i < runner.calls().size(); ++i) {
            const auto& call = runner.calls()[i];
            QStringList arguments = call.arguments;
            // The readback script is the fourth argument and too long to compare, so it is reduced
            // to its target. The file's path is the one to look for: it begins with the folder's
            // path, so searching for the folder would match both.
            if (call.program == powershell)
                arguments = {"<acl " +
                             QString(call.arguments.value(3).contains(configPath) ? "file" : "folder") + ">"};
            list.push_back((QFileInfo(call.program).fileName() + " " + arguments.join(' ')).trimmed());
        }
        return list;
    }

    // Compares the absolute path. wireguard.exe therefore counts installs, removals and log dumps
    // together, and wg.exe is counted apart.
    std::size_t count(const QString& program) const {
        return std::count_if(runner.calls().begin(), runner.calls().end(),
                             [&](const auto& call) { return call.program == program; });
    }

    // A missing file reads as empty, so tests that expect it to be gone ask QFileInfo::exists
    // instead.
    QByteArray configFile() const {
        QFile file(configPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The calls of the connect road up to the install, the folder made anew.
    std::vector<QString> roadToInstall() const {
        // The file is written between the folder readback and the lock on the file, so no key
        // reaches a folder that failed its check. A folder that already exists is read back once
        // more before it is locked, which is why tests that compare with this list begin without
        // one.
        return {
            "sc.exe query " + kService,
            "sc.exe query " + kService,
            "netsh.exe advfirewall firewall delete rule name=ZomelVPN WireGuard",
            "netsh.exe advfirewall firewall add rule name=ZomelVPN WireGuard dir=out action=allow program=" +
                wireguard + " enable=yes profile=any protocol=UDP",
            "icacls.exe " + folder + " /setowner *S-1-5-32-544",
            "icacls.exe " + folder +
                " /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F /grant:r *S-1-5-32-544:(OI)(CI)F",
            "powershell.exe <acl folder>",
            "icacls.exe " + configPath + " /inheritance:r /grant:r *S-1-5-18:F /grant:r *S-1-5-32-544:F",
            "wireguard.exe /installtunnelservice " + configPath};
    }
};

// Takes the first list by value and extends that copy, so roadToInstall() can be followed by the
// calls a test expects next.
std::vector<QString> operator+(std::vector<QString> a, const std::vector<QString>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spelled the way calls() prints them, with the bare program name and the arguments joined by
// spaces.
const QString kQuery = "sc.exe query WireGuardTunnel$zomel";
const QString kDump = "wg.exe show zomel dump";
const QString kRemove = "wireguard.exe /uninstalltunnelservice zomel";
const QString kDumpLog = "wireguard.exe /dumplog";

} // namespace

TEST_F(WireGuardEngineTest, FirstConnectRunsTheRoadAndConfirmsOnAFreshHandshake) {
    script({});
    connect(profile());

    // The whole road ends without the clock moving: the first query after the install finds the
    // service running, and the first sample already shows the handshake.
    EXPECT_EQ(calls(), (roadToInstall() + std::vector<QString>{kQuery, kDump}));
    // By absolute path, the ACL readback with the folder quoted.
    EXPECT_EQ(runner.calls()[0].program, sc);
    // Index 6 is the readback in the nine calls of the road. calls() shortens its script, so the
    // full text is compared here.
    EXPECT_EQ(runner.calls()[6].arguments,
              (QStringList{"-NoProfile", "-NonInteractive", "-Command", accessReadbackCommand(folder)}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_TRUE(failures.empty());
    // A diagnostic belongs to a failed attempt; after a success there is none.
    EXPECT_FALSE(engine.tunnelDiagnostic());
    // Two parts depend on the input. The DNS line drops 2001:db8::53, and AllowedIPs has no ::/0
    // because the fake network lists no interface with an IPv6 address.
    EXPECT_EQ(configFile(), "[Interface]\r\nPrivateKey = " + kIssuedKey.toLatin1() +
                                "\r\nAddress = 10.7.0.2/32\r\nDNS = 1.1.1.1\r\nMTU = 1280\r\n\r\n[Peer]\r\n"
                                "PublicKey = " +
                                kServerKey.toLatin1() +
                                "\r\nAllowedIPs = 0.0.0.0/0\r\nEndpoint = 198.51.100.7:51820\r\n"
                                "PersistentKeepalive = 25\r\n");
    EXPECT_EQ(store.reads, 0); // an issued key needs no stored pair

    // One sample a second, statistics only once confirmed.
    clock.advance(Millis(1000));
    // Once the tunnel is confirmed, a sample is a single dump. The service query that goes with
    // unconfirmed samples is gone.
    EXPECT_EQ(calls(runner.calls().size() - 1), std::vector<QString>{kDump});
    // The sample that confirmed the tunnel published no statistics, so this is the first entry.
    // Its connectedAt is the time of confirmation, one second back.
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].connectedAt, clock.utcNow().addSecs(-1));
}

TEST_F(WireGuardEngineTest, OwnNodeUsesTheStoredKeyPairAndIPv6WhenPresent) {
    script({});
    // A global IPv6 address on an interface is what adds ::/0 to AllowedIPs below.
    network.list = {{"eth0", {"192.168.1.2", "2001:db8::2"}}};
    // Asking for the public key first creates and stores the pair. The connect must then use that
    // private key, because the server would know only this public one.
    const QString publicKey = test::await(engine.publicKey("A1:D1"));
    connect(profile("198.51.100.7:51820", std::nullopt));

    const QByteArray file = configFile();
    const QString stored = store.entries.value("wg-private:A1:D1");
    // Base64 of a 32 byte key: 32 bytes make 11 groups of three, the last one padded, so 11 * 4 =
    // 44 characters.
    EXPECT_EQ(stored.size(), 44);
    EXPECT_TRUE(file.contains("\r\nPrivateKey = " + stored.toLatin1() + "\r\n"));
    EXPECT_TRUE(file.contains("\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\n"));
    // The same answer after the connect shows that the stored pair was reused and not replaced.
    EXPECT_EQ(test::await(engine.publicKey("A1:D1")), publicKey);
}

// An endpoint that is already an address is written as it stands. A host name is replaced by its
// IPv4 address, here the second of two answers, because the first is IPv6.
TEST_F(WireGuardEngineTest, EndpointChoiceInTheFile) {
    struct Case {
        QString endpoint;
        std::optional<QString> override;
        QList<QHostAddress> answer; // for every host name
        QString written;
    };
    const std::vector<Case> cases{
        {"198.51.100.7:51820", std::nullopt, {}, "198.51.100.7:51820"},
        {"vpn.example.net:51820",
         std::nullopt,
         {QHostAddress("2001:db8::7"), QHostAddress("203.0.113.9")},
         "203.0.113.9:51820"},
        // Only IPv6: the host name stays.
        {"vpn.example.net:51820", std::nullopt, {QHostAddress("2001:db8::7")}, "vpn.example.net:51820"},
        {"vpn.example.net:51820", "192.0.2.44:51820", {}, "192.0.2.44:51820"},
        // An override without an IPv4 answer gives way to the profile's endpoint.
        {"198.51.100.7:51820",
         "pinned.example.net:4500",
         {QHostAddress("2001:db8::7")},
         "198.51.100.7:51820"},
        {"[2001:db8::9]:51820", std::nullopt, {}, "[2001:db8::9]:51820"},
    };
    for (const Case& c : cases) {
        runner = {};
        // The third answer lets the connect pass and the fourth makes the disconnect at the end of
        // the round find a service to remove.
        script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "RUNNING"}});
        resolver.answers.clear();
        // An empty answer leaves the host unknown, so looking it up would throw. The cases with an
        // empty answer use addresses and never ask.
        for (const QString host : {"vpn.example.net", "pinned.example.net"})
            if (!c.answer.isEmpty())
                resolver.answers[host] = c.answer;
        engine.setEndpointOverride(c.override);
        connect(profile(c.endpoint));
        EXPECT_TRUE(configFile().contains("\r\nEndpoint = " + c.written.toLatin1() + "\r\n"))
            << c.endpoint.toStdString() << " " << configFile().toStdString();
        // Takes the tunnel down, so that the next round starts without an installed service or a
        // running sampler.
        start(engine.disconnect());
    }
    // Only host names are looked up, and an override serves one connect.
    EXPECT_EQ(resolver.asked, (QStringList{"vpn.example.net", "vpn.example.net", "pinned.example.net"}));
}

TEST_F(WireGuardEngineTest, LookupLimitedToThreeSeconds) {
    script({});
    resolver.gate = Completion<void>();
    resolver.answers["vpn.example.net"] = {QHostAddress("203.0.113.9")};
    auto outcome = start(engine.connect(profile("vpn.example.net:51820")));
    clock.advance(Millis(2999));
    // One millisecond before the limit nothing is installed: the install waits for the endpoint
    // that goes into the file.
    EXPECT_EQ(count(wireguard), 0u);
    clock.advance(Millis(1));
    EXPECT_TRUE(outcome->done);
    // A lookup that runs out of time counts like one without an IPv4 answer, so the host name is
    // written, although the resolver has an address ready.
    EXPECT_TRUE(configFile().contains("\r\nEndpoint = vpn.example.net:51820\r\n"));
    // Lets the abandoned lookup run to its end while the resolver still exists.
    resolver.gate->setValue();
}

TEST_F(WireGuardEngineTest, AlreadyInstalledLeadsToOneRemovalAndOneMoreInstall) {
    // The refusal is on the error stream here and on standard output in the next test, so it must
    // be recognised in either.
    const Answer already = exitWith(1, {}, "Error: Tunnel already installed and running");
    script(
        {.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "ABSENT", "RUNNING"}, .installs = {already, ok()}});
    connect(profile());
    // The second install uses the file as it is. No icacls or ACL call comes between the two
    // installs, so the file is neither written nor locked again.
    EXPECT_EQ(calls(),
              (roadToInstall() + std::vector<QString>{kQuery, kRemove, kQuery,
                                                      "wireguard.exe /installtunnelservice " + configPath,
                                                      kQuery, kDump}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
}

TEST_F(WireGuardEngineTest, ASecondRefusalIsAFailureWithoutAThirdInstall) {
    const Answer already = exitWith(1, "Tunnel already installed", {});
    // The single install answer repeats, so the install after the removal is refused too. The
    // states follow the road: RUNNING leads to the removal, ABSENT ends it, and the rest answers
    // the clean-up.
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "ABSENT", "RUNNING", "RUNNING", "RUNNING"},
            .installs = {already}});
    connect(profile());
    const auto all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "wireguard.exe /installtunnelservice " + configPath), 2);
    ASSERT_EQ(failures.size(), 1u);
    // The tool has no known cause to offer, so its own output is put after the general advice. The
    // adapter refusal in the next test is recognised and gets a text of its own without the raw
    // output.
    EXPECT_EQ(
        failures[0].message(),
        QString::fromUtf8("无法启动 WireGuard 隧道服务（退出码 1）。请确认以管理员身份运行，并把 WireGuard "
                          "加入杀毒软件和防火墙白名单。 Tunnel already installed"));
}

TEST_F(WireGuardEngineTest, FailedInstallRemovesWipesCollectsAndReports) {
    // The key is planted in the tool's output to show that the diagnostic log masks it.
    const QString output = "Unable to create Wintun adapter: PrivateKey = " + kIssuedKey;
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "STOPPED"},
            .installs = {exitWith(5, output, "fatal")},
            .dumps = {exitWith(1, {}, "Unable to access interface")}});
    connect(profile());

    const std::size_t installAt = roadToInstall().size();
    // After a failed install the service is removed and the file wiped first, and only then is the
    // state read and the logs collected. A service that was installed but does not run takes the
    // opposite order, as the next test shows.
    EXPECT_EQ(calls(installAt), (std::vector<QString>{kQuery, kRemove, "powershell.exe <acl folder>", kQuery,
                                                      kDump, kDumpLog}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
    const QString message =
        QString::fromUtf8("无法启动 WireGuard 隧道服务（退出码 5）：系统拒绝创建网卡。请把 WireGuard "
                          "加入杀毒软件和防火墙白名单后重试");
    ASSERT_EQ(failures, (std::vector{VpnFailure(FailureCode::connectFailed, message)}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
    const auto diagnostic = engine.tunnelDiagnostic();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->stage, "install");
    EXPECT_EQ(diagnostic->errorCode, "CONNECT_FAILED");
    EXPECT_EQ(diagnostic->errorText, message);
    EXPECT_EQ(diagnostic->serviceState, "STOPPED");
    // Each tool adds a line with its exit code, then its output and its error text, each closed by
    // a line feed. That explains the blank lines: wg printed nothing to standard output, and the
    // log dump has an empty error text after output that already ended in a line break.
    EXPECT_EQ(diagnostic->logSummary,
              "install_exit=5\nUnable to create Wintun adapter: PrivateKey = [redacted]\n"
              "fatal\nservice=STOPPED\nwg_exit=1\n\nUnable to access interface\n"
              "dumplog_exit=0\n[TUN] [zomel] Startup complete\r\n\n\n");
    // No sampler after a failure.
    clock.advance(Millis(5000));
    // The one dump belongs to the log collection. A running sampler would have added five more in
    // these five seconds.
    EXPECT_EQ(count(wg), 1u);
}

TEST_F(WireGuardEngineTest, ServiceThatDoesNotRunIsStoppedWithItsStateWord) {
    for (const QString word : {"STOPPED", "START_PENDING"}) {
        runner = {};
        statuses.clear();
        failures.clear();
        // A folder left by the first round would add a readback before the locking, and the calls
        // would no longer line up with roadToInstall().
        QDir(folder).removeRecursively();
        // The state word stays for the whole wait, then the logs see it too.
        script({.serviceStates = {"ABSENT", "ABSENT", word}});
        auto outcome = start(engine.connect(profile()));
        clock.advance(Millis(5000));
        ASSERT_TRUE(outcome->done);
        // STOPPED is final and ends the wait on the first query. START_PENDING is asked again
        // every 300 ms up to ten times, which makes 1 + 10 = 11 queries.
        const std::size_t queries = word == "STOPPED" ? 1 : 11;
        std::vector<QString> expected(queries, kQuery);
        // Logs come before the removal here, since removing the service would take away the state
        // and the dump they describe. The first of these queries belongs to the logs, the second
        // to the removal.
        expected = expected + std::vector<QString>{kQuery, kDump,   kDumpLog,
                                                   kQuery, kRemove, "powershell.exe <acl folder>"};
        EXPECT_EQ(calls(roadToInstall().size()), expected) << word.toStdString();
        const auto message = failures::tunnelServiceStopped(word);
        EXPECT_EQ(failures, (std::vector{message}));
        EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
        EXPECT_EQ(engine.tunnelDiagnostic()->stage, "service");
        EXPECT_EQ(engine.tunnelDiagnostic()->serviceState, word);
        // No install_exit section stands at the front, because the install itself succeeded.
        EXPECT_TRUE(engine.tunnelDiagnostic()->logSummary.startsWith("service=" + word + "\nwg_exit=0\n"));
        EXPECT_FALSE(QFileInfo::exists(configPath));
    }
}

TEST_F(WireGuardEngineTest, PendingServiceWaitsTenTimesThreeHundredMs) {
    // Ten pending answers cover the queries at 0, 300 and so on up to 2700 ms. The eleventh query,
    // at 3000 ms, is the last one allowed and finds the service running.
    script({.serviceStates = {"ABSENT", "ABSENT", "START_PENDING", "START_PENDING", "START_PENDING",
                              "START_PENDING", "START_PENDING", "START_PENDING", "START_PENDING",
                              "START_PENDING", "START_PENDING", "START_PENDING", "RUNNING"}});
    auto outcome = start(engine.connect(profile()));
    clock.advance(Millis(2999));
    EXPECT_FALSE(outcome->done);
    clock.advance(Millis(1));
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
}

TEST_F(WireGuardEngineTest, ServiceStopBeforeTheHandshakeTearsDownAfterTheHook) {
    std::vector<QString> atHook;
    engine.setOnServiceLoss([&]() -> Task<void> {
        atHook = calls();
        throw std::runtime_error("hook failed"); // ignored
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the returned task.
        co_return;
    });
    // RUNNING answers the wait after the install and then the samples at 0 and 1 second. STOPPED
    // answers the sample at 2 seconds and every query after it. A handshake of 0 keeps the tunnel
    // unconfirmed, so each sample asks for the service as well.
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "RUNNING", "RUNNING", "STOPPED"},
            .dumps = {dumpWith(0, 0, 0)}});
    connect(profile());
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting}));
    clock.advance(Millis(2000));
    // The third sample sees the service stopped; the logs are in before the
    // hook runs, and only then is the service removed.
    ASSERT_GE(atHook.size(), 5u);
    // Read in pairs: dump and query of the second sample, dump and query of the third, then query,
    // dump and log dump for the diagnostic.
    EXPECT_EQ(std::vector<QString>(atHook.end() - 7, atHook.end()),
              (std::vector<QString>{kDump, kQuery, kDump, kQuery, kQuery, kDump, kDumpLog}));
    const std::size_t third = runner.calls().size();
    // What ran after the hook. Its exception did not stop the removal or the wipe.
    EXPECT_EQ(calls(atHook.size()), (std::vector<QString>{kQuery, kRemove, "powershell.exe <acl folder>"}));
    EXPECT_EQ(failures, (std::vector{failures::tunnelServiceStopped("STOPPED")}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
    EXPECT_EQ(engine.tunnelDiagnostic()->stage, "service");
    EXPECT_FALSE(QFileInfo::exists(configPath));
    clock.advance(Millis(3000));
    EXPECT_EQ(runner.calls().size(), third); // the sampler is gone
}

// Handshake stamps are whole seconds, so one second before the attempt is still accepted and two
// seconds are not. No virtual time passes during the connect, so the age is exact.
TEST_F(WireGuardEngineTest, HandshakeOlderThanTheAttemptDoesNotConfirm) {
    for (const qint64 age : {2, 1}) {
        runner = {};
        statuses.clear();
        // The unconfirmed round spends the second RUNNING on its sample, so its disconnect finds
        // no service. The confirmed round makes no such query and spends it on the disconnect.
        script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "RUNNING", "ABSENT"},
                .dumps = {dumpWith(nowSeconds() - age, 0, 0)}});
        connect(profile());
        EXPECT_EQ(statuses.back(), age == 1 ? VpnStatus::connected : VpnStatus::connecting) << age;
        start(engine.disconnect());
    }
}

TEST_F(WireGuardEngineTest, HandshakeTimeOutOnTheFirstSampleAfterThirtySeconds) {
    int hooks = 0;
    engine.setOnServiceLoss([&]() -> Task<void> {
        ++hooks;
        co_return;
    });
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING"}, .dumps = {dumpWith(0, 0, 0)}});
    connect(profile());
    // The sample at exactly 30 seconds still passes, as the wait has to be longer than the limit.
    // Samples come once a second, so the failure falls on the one at 31 seconds.
    clock.advance(Millis(30000));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(hooks, 0);
    clock.advance(Millis(1000));
    EXPECT_EQ(failures, (std::vector{failures::handshakeTimeout()}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
    EXPECT_EQ(hooks, 1);
    const auto diagnostic = engine.tunnelDiagnostic();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->stage, "handshake");
    EXPECT_EQ(diagnostic->errorCode, "HANDSHAKE_TIMEOUT");
    EXPECT_EQ(diagnostic->serviceState, "RUNNING");
    // The end of the teardown: the log dump closes the diagnostic, then the service is removed and
    // the file wiped. The hook ran once for this failure too, though the service itself was still
    // running.
    EXPECT_EQ(calls(runner.calls().size() - 4),
              (std::vector<QString>{kDumpLog, kQuery, kRemove, "powershell.exe <acl folder>"}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
}

TEST_F(WireGuardEngineTest, AStepOfTheSystemTimeNeitherEndsNorStallsTheHandshakeWait) {
    // The system time moves by an hour five seconds into the wait; the
    // tunnel stamps its handshake ten seconds in, on the moved clock.
    for (const qint64 step : {3600, -3600}) {
        SCOPED_TRACE(step);
        runner = {};
        statuses.clear();
        failures.clear();
        // Ten empty dumps serve the samples from 0 to 9 seconds, so the eleventh, at 10 seconds,
        // is the first to show a handshake.
        std::vector<Answer> dumps(10, dumpWith(0, 0, 0));
        // The stamp is on the moved clock. With a step of -3600 it lies 3590 seconds before the
        // start of the attempt as the wall clock showed it then, and it must still count as fresh.
        dumps.push_back(dumpWith(nowSeconds() + step + 10, 1000, 500));
        script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING"}, .dumps = dumps});
        connect(profile());
        clock.advance(Millis(5000));
        clock.shiftWallClock(Millis(step * 1000));
        clock.advance(Millis(5000));
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
        start(engine.disconnect());
    }
    // The limit still holds on the monotonic clock, whichever way the time moved.
    runner = {};
    failures.clear();
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING"}, .dumps = {dumpWith(0, 0, 0)}});
    connect(profile());
    // The wall clock now reads an hour before the attempt began. A wait measured on it would not
    // reach its limit within this test.
    clock.shiftWallClock(Millis(-3'600'000));
    clock.advance(Millis(30000));
    EXPECT_TRUE(failures.empty());
    clock.advance(Millis(1000));
    EXPECT_EQ(failures, (std::vector{failures::handshakeTimeout()}));
}

TEST_F(WireGuardEngineTest, RatesAreMeasuredOnTheMonotonicClockAcrossSystemTimeSteps) {
    const qint64 now = nowSeconds();
    script({.dumps = {dumpWith(now, 1000, 500), dumpWith(now, 5096, 1524), dumpWith(now, 9192, 2548)}});
    connect(profile());
    const QDateTime confirmed = clock.utcNow();
    // An hour back and then two hours forward, each just before a sample. Rates taken from the
    // wall clock would divide by a negative span and then by more than two hours.
    clock.shiftWallClock(Millis(-3'600'000));
    clock.advance(Millis(1000));
    clock.shiftWallClock(Millis(7'200'000));
    clock.advance(Millis(1000));
    ASSERT_EQ(stats.size(), 2u);
    // The fields are bytes sent, bytes received, their two rates and the time of confirmation.
    // Received: (5096 - 1000) / 1 s = 4096. Sent: (1524 - 500) / 1 s = 1024. The confirmation time
    // stays as it was taken, whatever the clock does later.
    EXPECT_EQ(stats[0], (VpnStats{1524, 5096, 1024, 4096, confirmed}));
    EXPECT_EQ(stats[1], (VpnStats{2548, 9192, 1024, 4096, confirmed}));
}

TEST_F(WireGuardEngineTest, StatisticsAndRatesOverThreeSamples) {
    const qint64 now = nowSeconds();
    script({.dumps = {dumpWith(now, 1000, 500), dumpWith(now, 5096, 1524), exitWith(1),
                      dumpWith(now + 2, 9192, 2548), dumpWith(now + 2, 100, 100)}});
    connect(profile());
    const QDateTime confirmed = clock.utcNow();
    clock.advance(Millis(1000));
    clock.advance(Millis(1000)); // an unreadable dump is skipped
    clock.advance(Millis(1000));
    clock.advance(Millis(1000));
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0], (VpnStats{1524, 5096, 1024, 4096, confirmed}));
    // The skipped sample leaves the older one as the base: (2548 - 1524) / 2 = 512 sent and (9192
    // - 5096) / 2 = 2048 received.
    EXPECT_EQ(stats[1], (VpnStats{2548, 9192, 512, 2048, confirmed})); // over two seconds
    // The totals fell from 9192 to 100, so the difference would be negative. The rates are set to
    // 0 and the new totals are reported as they are.
    EXPECT_EQ(stats[2], (VpnStats{100, 100, 0, 0, confirmed}));        // a restarted counter
    EXPECT_EQ(stats[0].connectedAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected})); // never more

    // The last dump answers this call too. Four seconds have passed since `now` and the handshake
    // is at now + 2, so the age is 2.
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), nowSeconds() - (now + 2));
}

// The second dump starts at 1 second and hangs. The ticks at 2, 3, 4 and 5 seconds start no other,
// which keeps dumps from piling up or finishing out of order.
TEST_F(WireGuardEngineTest, SlowDumpSkipsOverlappingTicks) {
    Completion<void> slow;
    Answer gated = dumpWith(nowSeconds(), 2000, 1000);
    gated.gate = slow;
    script({.dumps = {dumpWith(nowSeconds(), 1000, 500), gated, dumpWith(nowSeconds(), 9000, 5000)}});
    connect(profile());
    clock.advance(Millis(5000));
    EXPECT_EQ(count(wg), 2u);
    EXPECT_EQ(runner.pending(), 1);
    slow.setValue();
    clock.settle();
    ASSERT_EQ(stats.size(), 1u);
    // The first sample was taken at 0 seconds with 1000 bytes and the slow one returned at 5
    // seconds with 2000, so the rate is 200. Dividing by the one second between ticks would give
    // 1000.
    EXPECT_EQ(stats[0].rxRate, 1000 / 5); // measured when the slow dump returned
    clock.advance(Millis(1000));
    EXPECT_EQ(count(wg), 3u);
    EXPECT_EQ(stats.size(), 2u);
}

TEST_F(WireGuardEngineTest, DisconnectRemovesAndWipes) {
    script({});
    connect(profile());
    const std::size_t before = runner.calls().size();
    auto outcome = start(engine.disconnect());
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    // The query finds the service, the removal follows, and the readback checks the folder before
    // the file in it is deleted.
    EXPECT_EQ(calls(before), (std::vector<QString>{kQuery, kRemove, "powershell.exe <acl folder>"}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting,
                                     VpnStatus::disconnected}));
    // Without a tunnel the age is answered without running wg, as the unchanged number of calls
    // below confirms.
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), std::nullopt);
    clock.advance(Millis(3000));
    EXPECT_EQ(runner.calls().size(), before + 3);
}

// A removal the tool refuses is an outcome the engine reports through its events, ending in the
// error status. The key file is deleted all the same.
TEST_F(WireGuardEngineTest, DisconnectFailedStillWipes) {
    script({.uninstalls = {exitWith(1, {}, "Access is denied.")}});
    connect(profile());
    start(engine.disconnect());
    EXPECT_EQ(failures, (std::vector{failures::disconnectFailed()}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting,
                                     VpnStatus::error}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
}

TEST_F(WireGuardEngineTest, DisconnectThatCannotRunAToolFailsButWipes) {
    script({});
    connect(profile());
    runner = {};
    // sc cannot even be started, which is an exception and not an exit code. It reaches the caller
    // of disconnect, and the status stays at disconnecting. The readback still answers, so the
    // wipe can go ahead.
    runner.on(sc, {}, Answer{0, {}, {}, true, {}});
    runner.on(powershell, {}, ok(kTrustedAcl));
    auto outcome = start(engine.disconnect());
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->error);
    EXPECT_FALSE(QFileInfo::exists(configPath));
    EXPECT_EQ(statuses.back(), VpnStatus::disconnecting);
}

TEST_F(WireGuardEngineTest, SupersededAttemptNeverOverwritesTheNewerFile) {
    // Two ABSENT answers for each attempt: the older one has made its queries before it hangs in
    // the lookup, and the newer one makes its own.
    script({.serviceStates = {"ABSENT", "ABSENT", "ABSENT", "ABSENT", "RUNNING"}});
    Completion<void> lookup;
    resolver.gate = lookup;
    resolver.answers["old.example.net"] = {QHostAddress("192.0.2.1")};
    auto older = start(engine.connect(profile("old.example.net:51820")));
    EXPECT_FALSE(older->done);
    // The newer endpoint is an address, so this attempt needs no lookup and passes the gate that
    // holds the older one.
    connect(profile("198.51.100.99:51820"));
    lookup.setValue();
    clock.settle();
    EXPECT_TRUE(older->done);
    EXPECT_TRUE(configFile().contains("\r\nEndpoint = 198.51.100.99:51820\r\n"));
    EXPECT_EQ(count(wireguard), 1u);
    // Ownership, folder and file, once each: the older attempt stopped after its lookup and did
    // not touch the folder. Its only trace is the first connecting status.
    EXPECT_EQ(count(icacls), 3u);
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(WireGuardEngineTest, DisconnectDuringTheInstallRemovesWhatItInstalled) {
    Completion<void> installing;
    Answer gated = ok();
    gated.gate = installing;
    script({.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "ABSENT"}, .installs = {gated}});
    auto attempt = start(engine.connect(profile()));
    ASSERT_EQ(runner.pending(), 1);
    // The disconnect waits for the running install and does not cut in. Removing before the
    // install is done could leave a service that appears afterwards.
    auto disconnect = start(engine.disconnect());
    EXPECT_FALSE(disconnect->done);
    const std::size_t before = runner.calls().size();
    EXPECT_EQ(calls(before - 1), std::vector<QString>{"wireguard.exe /installtunnelservice " + configPath});

    installing.setValue();
    clock.advance(Millis(5000));
    EXPECT_TRUE(attempt->done);
    EXPECT_TRUE(disconnect->done);
    // Once the install returns, the older attempt does nothing more. The query is the disconnect's
    // own; it finds the new service and removes it.
    EXPECT_EQ(calls(before), (std::vector<QString>{kQuery, kRemove, "powershell.exe <acl folder>"}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
    EXPECT_EQ(statuses,
              (std::vector{VpnStatus::connecting, VpnStatus::disconnecting, VpnStatus::disconnected}));
    EXPECT_EQ(count(wg), 0u); // nobody samples a tunnel that is gone
}

TEST_F(WireGuardEngineTest, ConnectWhileAnotherInstallsEndsTheOlderSilently) {
    Completion<void> installing;
    Answer gated = ok();
    gated.gate = installing;
    // The third answer, RUNNING, goes to the newer attempt's first query, which therefore removes
    // what the older one has just installed. ABSENT confirms the removal, and the last RUNNING
    // answers the wait after its own install.
    script(
        {.serviceStates = {"ABSENT", "ABSENT", "RUNNING", "ABSENT", "RUNNING"}, .installs = {gated, ok()}});
    auto older = start(engine.connect(profile("192.0.2.1:51820")));
    ASSERT_EQ(runner.pending(), 1);
    auto newer = start(engine.connect(profile("198.51.100.99:51820")));
    EXPECT_FALSE(newer->done);
    installing.setValue();
    clock.settle();
    EXPECT_TRUE(older->done);
    EXPECT_TRUE(newer->done);
    EXPECT_EQ(count(wireguard), 3u); // install, the newer one's removal, its install
    EXPECT_TRUE(configFile().contains("\r\nEndpoint = 198.51.100.99:51820\r\n"));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connecting, VpnStatus::connected}));
}

TEST_F(WireGuardEngineTest, UntrustedFolderIsRefusedBeforeAnyKeyIsWritten) {
    // An identifier that is not in kTrustedAcl, used as the owner of an existing folder.
    const QString user = "S-1-5-21-1004336348-1177238915-682003330-1001";
    struct Case {
        const char* name;
        bool folderExists;
        std::vector<Answer> acls;
        std::vector<Answer> icacls;
        bool fileLeft;
    };
    // The first four cases start with an existing folder and fail on a readback; the account name
    // is refused because only identifiers are compared. The last two create the folder and fail on
    // the first or second icacls call. They all end in the same failure.
    const std::vector<Case> cases{
        {"foreign owner", true, {ok(user + "\r\nS-1-5-18\r\n")}, {ok()}, false},
        {"unreadable rules", true, {exitWith(1, {}, "Get-Acl : denied")}, {ok()}, false},
        {"not a security identifier", true, {ok("BUILTIN\\Administrators\r\n")}, {ok()}, false},
        {"extra principal after locking",
         true,
         {ok(kTrustedAcl), ok(kTrustedAcl + "S-1-5-32-545\r\n")},
         {ok()},
         false},
        {"ownership not taken", false, {ok(kTrustedAcl)}, {exitWith(5, "Access is denied.")}, false},
        {"folder not locked", false, {ok(kTrustedAcl)}, {ok(), exitWith(5)}, false},
    };
    for (const Case& c : cases) {
        runner = {};
        failures.clear();
        QDir(folder).removeRecursively();
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        script({.acls = c.acls, .icacls = c.icacls});
        connect(profile());
        EXPECT_EQ(failures, (std::vector{failures::configDirUntrusted()})) << c.name;
        EXPECT_FALSE(QFileInfo::exists(configPath)) << c.name;
        // None of these attempts reaches the install, so there is no tunnel to remove and none to
        // describe in a diagnostic.
        EXPECT_EQ(count(wireguard), 0u) << c.name;
        EXPECT_FALSE(engine.tunnelDiagnostic()) << c.name;
    }
}

TEST_F(WireGuardEngineTest, LockFailureAfterWritingWipesTheFile) {
    // setowner, lock folder, lock file; the wipe's readback finds the owner trusted.
    script({.icacls = {ok(), ok(), exitWith(1332, "No mapping between account names")}});
    connect(profile());
    EXPECT_EQ(failures, (std::vector{failures::configDirUntrusted()}));
    EXPECT_FALSE(QFileInfo::exists(configPath));
    // This index is where the install would stand. The readback of the wipe is there instead, and
    // nothing follows it.
    EXPECT_EQ(calls(roadToInstall().size() - 1), (std::vector<QString>{"powershell.exe <acl folder>"}));
    EXPECT_EQ(count(wireguard), 0u);
}

TEST_F(WireGuardEngineTest, LinksAreRefusedAndNeverWiped) {
    QTemporaryDir outside;
    const QString bait = outside.path() + "/bait";
    {
        QFile file(bait);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // The folder is a link.
    ASSERT_TRUE(QDir().mkpath(paths.programDataFolder()));
    // A symbolic link in place of the folder. It is refused before any tool runs, so ownership and
    // rights of the target stay as they are.
    ASSERT_TRUE(QFile::link(outside.path(), folder));
    script({});
    connect(profile());
    EXPECT_EQ(failures, (std::vector{failures::configDirUntrusted()}));
    EXPECT_EQ(count(powershell) + count(icacls), 0u);

    // The file is a link: refused after the folder checks, and neither the
    // refusal nor a disconnect touches what it points to.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(bait, configPath));
    runner = {};
    failures.clear();
    script({.serviceStates = {"ABSENT", "ABSENT", "ABSENT"}});
    connect(profile());
    EXPECT_EQ(failures, (std::vector{failures::configDirUntrusted()}));
    // A disconnect wipes as well, and this wipe meets the link in place of the file.
    start(engine.disconnect());
    QFile kept(bait);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
}

TEST_F(WireGuardEngineTest, UnexpectedErrorIsConnectFailedWithTheRedactedError) {
    script({});
    runner = {};
    runner.on(sc, {}, serviceState("ABSENT"));
    runner.on(netsh, {}, ok());
    runner.on(icacls, {}, ok());
    runner.on(powershell, {}, ok(kTrustedAcl));
    // The install program cannot be started, so there is an exception where a normal refusal would
    // bring an exit code.
    runner.on(wireguard, {}, Answer{0, {}, {}, true, {}});
    connect(profile());
    EXPECT_EQ(failures, (std::vector{failures::connectFailed()}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
    const auto diagnostic = engine.tunnelDiagnostic();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->stage, "install");
    EXPECT_EQ(diagnostic->errorText, QString::fromUtf8("VPN 连接失败，请重试"));
    // No state and no tool sections were gathered on this road; the summary holds the error alone.
    EXPECT_EQ(diagnostic->serviceState, "");
    EXPECT_EQ(diagnostic->logSummary, QString::fromUtf8("Error: 无法启动程序"));
    EXPECT_FALSE(QFileInfo::exists(configPath));
}

TEST_F(WireGuardEngineTest, RefusedProfilesThrowAndEmitNothing) {
    // A profile of the base type carries no tunnel data. It is refused with a format error, the
    // two below with a VpnFailure.
    auto bare = start(engine.connect(std::make_shared<ConnectProfile>("x", "MOCK")));
    ASSERT_TRUE(bare->error);
    EXPECT_EQ(describeException(bare->error),
              QString::fromUtf8("FormatError: 只接受已验证的 WireGuard 配置"));
    // It expires at this very moment, and that already counts as expired.
    auto expired =
        std::make_shared<WireGuardProfile>("n1", "A1:D1", "198.51.100.7:51820", kServerKey, "10.7.0.2/32",
                                           kIssuedKey, QStringList{"1.1.1.1"}, clock.utcNow());
    // Only IPv6 DNS servers, in a tunnel whose one address is IPv4.
    auto ipv6Dns = std::make_shared<WireGuardProfile>(
        "n1", "A1:D1", "198.51.100.7:51820", kServerKey, "10.7.0.2/32", kIssuedKey,
        QStringList{"2001:db8::53", "2001:db8::54"}, clock.utcNow().addSecs(60));
    for (const auto& [profile, refusal] :
         {std::pair{expired, failures::profileExpired()}, std::pair{ipv6Dns, failures::profileInvalid()}}) {
        auto outcome = start(engine.connect(profile));
        ASSERT_TRUE(outcome->error);
        try {
            // Turns the stored exception back into its type. One of another type is not caught
            // here and fails the test.
            std::rethrow_exception(outcome->error);
        } catch (const VpnFailure& failure) {
            EXPECT_EQ(failure, refusal);
        }
    }
    // Lets events that may still be queued arrive, so that the empty lists mean something.
    clock.settle();
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(runner.calls().empty());
}

TEST_F(WireGuardEngineTest, PrepareChecksComponentsThenAdministratorRights) {
    const QString net = paths.systemFolder() + "/net.exe";
    // Nothing is installed yet in the temporary folder. The missing components are reported
    // without running a tool, so the rights are not checked at all.
    EXPECT_FALSE(test::await(engine.prepare()));
    clock.settle();
    EXPECT_EQ(failures, (std::vector{failures::wireGuardMissing()}));
    EXPECT_TRUE(runner.calls().empty());

    ASSERT_TRUE(QDir().mkpath(paths.wireGuardFolder()));
    // Empty files are enough, as only their presence is looked at.
    for (const QString& tool : {wireguard, wg}) {
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The first answer serves one call and refuses the session, which stands for missing
    // administrator rights. The second accepts every later call, and the successful check emits no
    // status.
    runner.on(net, {"session"}, exitWith(2, {}, "System error 5 has occurred."), 1)
        .on(net, {"session"}, ok());
    EXPECT_FALSE(test::await(engine.prepare()));
    EXPECT_TRUE(test::await(engine.prepare()));
    clock.settle();
    EXPECT_EQ(failures, (std::vector{failures::wireGuardMissing(), failures::permissionDenied()}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::error, VpnStatus::error}));
}

TEST_F(WireGuardEngineTest, ProbesAndFixedAnswers) {
    EXPECT_EQ(test::await(engine.probe("vpn.example.net", 443)), 42);
    EXPECT_EQ(test::await(engine.probe("198.51.100.7", 65535)), 42);
    for (const int port : {0, 65536, -1})
        EXPECT_EQ(test::await(engine.probe("vpn.example.net", port)), std::nullopt);
    for (const QString host : {"", "localhost", "a b.example.net", "0.0.0.0"})
        EXPECT_EQ(test::await(engine.probe(host, 443)), std::nullopt);
    // Only the two valid requests reached the probe. Ports outside 1 to 65535 and the four hosts
    // were turned away before it, though the fake would have answered 42.
    ASSERT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(std::get<2>(probe.calls[0]), Millis(2000));
    probe.answer = std::nullopt;
    EXPECT_EQ(test::await(engine.probe("vpn.example.net", 443)), std::nullopt);

    EXPECT_EQ(test::await(engine.probeTunnel()), std::nullopt);
    EXPECT_EQ(test::await(engine.networkEpoch()), 0);
    EXPECT_FALSE(test::await(engine.holdTraffic()));
    EXPECT_FALSE(engine.canRecover());
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), std::nullopt);
}

TEST_F(WireGuardEngineTest, HandshakeAgeOfAFutureHandshakeIsZero) {
    const qint64 now = nowSeconds();
    // The connect takes the first dump to confirm the tunnel. The three calls below take one each;
    // 50 seconds in the future would give an age of -50, which is cut to 0.
    script({.dumps = {dumpWith(now, 1, 1), dumpWith(now + 50, 1, 1), dumpWith(0, 1, 1), exitWith(1)}});
    connect(profile());
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), 0);
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), std::nullopt); // handshake 0
    EXPECT_EQ(test::await(engine.handshakeAgeSeconds()), std::nullopt); // dump failed
}

TEST_F(WireGuardEngineTest, ALeftoverTunnelIsRemovedAheadOfTheFirstConnect) {
    // A run that never disconnected left the service and its key behind.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile leftover(configPath);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("[Interface]\r\nPrivateKey = LEFTOVER\r\n");
    leftover.close();
    Completion<void> removing;
    Answer gatedRemoval = ok();
    gatedRemoval.gate = removing;
    // RUNNING is for the leftover query, the two ABSENT for the queries of the connect, the last
    // RUNNING for the wait after its install. The gate keeps the removal open so that the connect
    // has something to wait for.
    script({.serviceStates = {"RUNNING", "ABSENT", "ABSENT", "RUNNING"}, .uninstalls = {gatedRemoval}});

    engine.removeLeftoverTunnel();
    clock.settle();
    EXPECT_TRUE(statuses.empty());
    // The first connect waits for the removal before it touches the service.
    auto connecting = start(engine.connect(profile()));
    EXPECT_FALSE(connecting->done);
    // Both calls belong to the removal. The waiting connect has not run a tool.
    EXPECT_EQ(calls(), (std::vector<QString>{kQuery, kRemove}));
    removing.setValue();
    clock.settle();
    ASSERT_TRUE(connecting->done);
    EXPECT_FALSE(connecting->error);
    const auto road = calls();
    ASSERT_GE(road.size(), 4u);
    // The wipe of the leftover file is part of the removal, so the old key is gone before the
    // connect makes its first query, the fourth call.
    EXPECT_EQ(std::vector<QString>(road.begin(), road.begin() + 4),
              (std::vector<QString>{kQuery, kRemove, "powershell.exe <acl folder>", kQuery}));
    EXPECT_EQ(count(wireguard), 2u); // the removal and the install
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_FALSE(configFile().contains("LEFTOVER"));
    EXPECT_TRUE(configFile().contains(kIssuedKey.toLatin1()));

    // Nothing left: one query, nothing removed, nothing wiped.
    runner = {};
    // A second engine on the same runner and clock. The first is still connected, but only
    // settle() follows, so its sampler does not tick and adds no call.
    WindowsWireGuardEngine fresh{{runnerOwner, paths, store, clockOwner, resolver, network, probe}};
    script({.serviceStates = {"ABSENT"}});
    QFile::remove(configPath);
    fresh.removeLeftoverTunnel();
    clock.settle();
    EXPECT_EQ(calls(), (std::vector<QString>{kQuery}));
}

TEST_F(WireGuardEngineTest, ALeftoverRemovalHeldBackRunsNoToolUntilItsGateOpensOrTheEngineGoes) {
    // Held back until the app's first frame: a connect queued meanwhile
    // still waits for the removal.
    script({.serviceStates = {"RUNNING", "ABSENT", "ABSENT", "RUNNING"}});
    Completion<> shown;
    engine.removeLeftoverTunnel(shown);
    auto connecting = start(engine.connect(profile()));
    // Time alone does not open the gate: neither the removal nor the queued connect has started
    // after ten seconds.
    clock.advance(Millis(10000));
    EXPECT_FALSE(connecting->done);
    EXPECT_EQ(calls(), std::vector<QString>{});
    shown.setValue();
    clock.settle();
    ASSERT_TRUE(connecting->done);
    EXPECT_FALSE(connecting->error);
    const auto road = calls();
    ASSERT_GE(road.size(), 2u);
    EXPECT_EQ(std::vector<QString>(road.begin(), road.begin() + 2), (std::vector<QString>{kQuery, kRemove}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));

    // A quit before the first frame still removes it, ahead of the teardown.
    runner = {};
    WindowsWireGuardEngine quitting{{runnerOwner, paths, store, clockOwner, resolver, network, probe}};
    script({.serviceStates = {"RUNNING", "ABSENT", "ABSENT"}});
    // This gate is never completed, so only the dispose below can set the removal going.
    Completion<> never;
    quitting.removeLeftoverTunnel(never);
    clock.settle();
    EXPECT_EQ(calls(), std::vector<QString>{});
    quitting.dispose();
    clock.settle();
    const auto teardown = calls();
    ASSERT_GE(teardown.size(), 2u);
    EXPECT_EQ(std::vector<QString>(teardown.begin(), teardown.begin() + 2),
              (std::vector<QString>{kQuery, kRemove}));
}

TEST_F(WireGuardEngineTest, DisposeDisconnectsAndGoesQuiet) {
    script({});
    connect(profile());
    clock.settle();
    // From here on the list would hold only what is emitted after the dispose.
    statuses.clear();
    // Returns nothing to wait for; the removal goes on in the background, so the clock has to run
    // before the results are checked.
    engine.dispose();
    clock.advance(Millis(3000));
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(count(wireguard), 2u); // install and the removal
    EXPECT_FALSE(QFileInfo::exists(configPath));
    EXPECT_FALSE(engine.reportsHandshake());
    EXPECT_FALSE(engine.supportsLatencyProbe());
    EXPECT_EQ(test::await(engine.probe("vpn.example.net", 443)), std::nullopt);
    // The status stream is closed, so a late subscriber gets a subscription that is not active.
    EXPECT_FALSE(engine.status().subscribe([](VpnStatus) {}).active());
}

TEST_F(WireGuardEngineTest, DisposedEngineBringsNoTunnelUp) {
    script({});
    engine.dispose();
    clock.settle();
    // The dispose may have run tools of its own, so later calls are counted from here.
    const std::size_t before = runner.calls().size();
    auto outcome = start(engine.connect(profile()));
    clock.advance(Millis(5000));
    // The connect ends quietly, without an error, a status or a tool. A caller cannot tell from
    // the task alone that no tunnel came up.
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(calls(before), std::vector<QString>{});
    EXPECT_FALSE(QFileInfo::exists(configPath));
    start(engine.disconnect());
    EXPECT_EQ(runner.calls().size(), before);
    EXPECT_FALSE(test::await(engine.prepare()));
    EXPECT_TRUE(statuses.empty());
}

TEST_F(WireGuardEngineTest, AToolThatNeverReturnsIsKilledAtItsDeadlineAndTheQueueMovesOn) {
    Completion<void> never;
    Answer hung = ok();
    hung.gate = never;
    script({.uninstalls = {hung, ok()}});
    connect(profile());
    auto disconnect = start(engine.disconnect());
    // A connect queued behind the stuck removal.
    auto next = start(engine.connect(profile()));
    // One second short of the deadline the removal still hangs, and the queued connect must not
    // pass it: the two would work on the same service.
    clock.advance(Millis(59'000));
    EXPECT_FALSE(disconnect->done);
    EXPECT_EQ(runner.pending(), 1);

    clock.advance(Millis(1000));
    EXPECT_TRUE(disconnect->done);
    const auto removal = std::find_if(runner.calls().begin(), runner.calls().end(), [&](const auto& call) {
        return call.program == wireguard && call.arguments.value(0) == "/uninstalltunnelservice";
    });
    ASSERT_NE(removal, runner.calls().end());
    // At 60 seconds the engine asked the runner to stop the process. The disconnect ended although
    // the gated answer had not come.
    EXPECT_TRUE(removal->options.stop->requested());
    // Time for the waits of the queued connect, which has to remove the service itself before it
    // installs.
    clock.advance(Millis(10'000));
    EXPECT_TRUE(next->done);
    const auto installs = calls();
    EXPECT_EQ(
        std::count(installs.begin(), installs.end(), "wireguard.exe /installtunnelservice " + configPath), 2);
    // Releases the held answer, so that nothing is left waiting on it when the fixture goes.
    never.setValue();
}

namespace {

// Qt takes a plain function as its message handler, which cannot capture a local list, so the list
// is reached through this pointer. Null means that messages are dropped.
QStringList* g_logged = nullptr;

// The category goes in front of the text, so the test also checks where the message was logged.
void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (g_logged)
        g_logged->append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
}

} // namespace

TEST_F(WireGuardEngineTest, SwallowedErrorsLeaveATraceInTheEngineCategoryWhenEnabled) {
    EXPECT_FALSE(lcWireGuard().isDebugEnabled()); // off unless asked for
    QStringList logged;
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    // The filter rule has to be set before the connect, since debug messages of a disabled
    // category are not passed on.
    QLoggingCategory::setFilterRules(QStringLiteral("zm.vpn.wireguard.debug=true"));

    script({});
    network.fails = true;
    probe.fails = true;
    // Succeeds although the interface list throws: without it the engine goes on as if there were
    // no IPv6.
    connect(profile());
    EXPECT_EQ(test::await(engine.probe("vpn.example.net", 443)), std::nullopt);

    // Rules, handler and pointer are put back before the checks. They are global to the process,
    // and the pointer refers to a local list of this test.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    // Each line names the step, then the type and the text of the ignored error.
    EXPECT_EQ(logged, (QStringList{"zm.vpn.wireguard interface list ignored runtime_error: no interface list",
                                   "zm.vpn.wireguard probe ignored runtime_error: connect refused"}));
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(kIssuedKey));
    if (HasFailure())
        ADD_FAILURE() << logged.join('\n').toStdString();
}
