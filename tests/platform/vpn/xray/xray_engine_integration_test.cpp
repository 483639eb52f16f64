// The Xray engine against real processes and sockets: the stand-in xray.exe
// and PowerShell as child processes, the process-group job, and a loopback
// TLS server in place of the connectivity-check endpoints. Samples are paced
// by the virtual clock; everything else runs for real.

#include "core/async/virtual_clock.h"
#include "platform/standin/process_group_job.h"
#include "platform/standin/recording_filtering_platform.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/xray/windows_xray_engine.h"
#include "platform/vpn/xray_config/xray_config_check.h"
#include "tests/platform/vpn/os/test_certificate.h"
#include "tests/platform/vpn/xray/fake_wireguard_engine.h"
#include "tests/support/await.h"
#include "tests/support/process/eventually.h"
#include "tests/support/process/process_gone.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using namespace zm;
using namespace zm::vpn;
using namespace std::chrono_literals;
using zm::json::Json;
using zm::test::await;
using zm::test::eventually;
using zm::test::processGone;

namespace {

// The tun inbound is required: the engine refuses a config without one as PROFILE_INVALID before
// it starts a process.
const QString kConfig = QStringLiteral(
    R"({"inbounds":[{"protocol":"tun","settings":{"mtu":1500}}],)"
    R"("outbounds":[{"protocol":"trojan","tag":"proxy","settings":{"servers":[{"address":"203.0.113.5","port":443}]}}]})");

// Resolves the one name in the test certificate to loopback, so the check URL can use that name
// while the connection stays on this machine. Another host fails with LookupError.
class LoopbackResolver final : public NameResolver {
public:
    Task<QList<QHostAddress>> lookup(QString host) override {
        if (host != QLatin1String("check.test"))
            throw LookupError("host not found");
        co_return QList<QHostAddress>{QHostAddress::LocalHost};
    }
};

// Answers every request with 204 over TLS and closes.
class CheckServer final : public QTcpServer {
public:
    explicit CheckServer(const zm::test::TestCertificate& certificate)
        : m_certificate(certificate) {
        // No port is given, so the system picks a free one; SetUp reads it back with serverPort
        // for the check URL.
        listen(QHostAddress::LocalHost);
    }

    int answered = 0;

protected:
    void incomingConnection(qintptr descriptor) override {
        // The server is the parent, so a socket still open when the test ends is deleted with it;
        // the others delete themselves on disconnect.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(m_certificate.certificate);
        socket->setPrivateKey(m_certificate.key);
        // The buffer is shared with the handler and lives across readyRead signals, because the
        // blank line that ends the request may be split: "\r\n\r" in one read and "\n" in the next
        // still match.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            if (request->contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                // Qt closes the connection after the pending bytes are written, so the answer is
                // not cut off.
                socket->disconnectFromHost();
                ++answered;
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Certificate and key must be set before the handshake starts, and the handlers are
        // connected by then, so no signal is missed.
        socket->startServerEncryption();
    }

private:
    zm::test::TestCertificate m_certificate;
};

// The fixture owns what the engine's seams refer to: two of them capture `this`, and the check and
// the host memory use the resolver and clock members. TearDown disposes the engine while these are
// still alive.
struct XrayEngineIntegrationTest : ::testing::Test {
    standin::StandinToolRoot root;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    zm::test::TestCertificate certificate = zm::test::makeTestCertificate("check.test");
    CheckServer server{certificate};
    LoopbackResolver resolver;
    QtProcessRunner runner;
    std::shared_ptr<WindowsTrafficGuard> guard =
        std::make_shared<WindowsTrafficGuard>(std::make_unique<standin::RecordingFilteringPlatform>());
    std::shared_ptr<vpn::test::FakeWireGuardEngine> wireGuard =
        std::make_shared<vpn::test::FakeWireGuardEngine>();
    std::unique_ptr<WindowsXrayEngine> engine;
    QStringList events;
    QList<VpnStats> samples;
    Subscription statusSubscription;
    Subscription statsSubscription;
    Subscription failureSubscription;

    void SetUp() override {
        ASSERT_TRUE(root.valid());
        ASSERT_TRUE(server.isListening());
        root.state().addAnswer("powershell.exe", {{"exitCode", 0}, {"stdout", "4096 1024\r\n"}});

        // The URL contains the server's port, so the server has to be listening before this. The
        // server's own certificate is passed along because no public authority signed it.
        TunnelCheckSettings check{{QString("https://check.test:%1/generate_204").arg(server.serverPort())},
                                  QHostAddress::LocalHost,
                                  QList{certificate.certificate}};
        XrayEngineSeams seams;
        seams.clock = clock;
        seams.launcher = std::make_shared<QtChildLauncher>();
        seams.environment = QProcessEnvironment::systemEnvironment();
        seams.job = std::make_shared<standin::ProcessGroupJob>();
        seams.tunnelCheck = std::make_shared<HttpsTunnelCheck>(*clock, resolver, std::move(check));
        seams.adapterStats = [this](QString name) {
            return readWindowsAdapterStats(runner, root.paths(), std::move(name));
        };
        seams.isAdministrator = [this] { return windowsIsAdministrator(runner, root.paths()); };
        seams.guard = guard;
        seams.networkInfo = std::make_shared<QtNetworkInfo>();
        seams.paths = std::make_shared<standin::StandinPlatformPaths>(root.path());
        seams.programPath = QCoreApplication::applicationFilePath();
        auto memory = std::make_shared<TunnelHostMemory>(resolver, *clock);
        engine = std::make_unique<WindowsXrayEngine>(memory, wireGuard, std::move(seams));
        // Cuts the ten characters of "VpnStatus.", leaving names such as "connecting".
        statusSubscription = engine->status().subscribe(
            [this](const VpnStatus& status) { events.append(toString(status).mid(10)); });
        statsSubscription =
            engine->stats().subscribe([this](const VpnStats& stats) { samples.append(stats); });
        // The guard is read at the moment the failure arrives. "(held)" therefore proves that
        // traffic was blocked before the report, not merely by the end of the test.
        failureSubscription = engine->failures().subscribe([this](const VpnFailure& failure) {
            events.append(failureCodeText(failure.code()) + (guard->held() ? " (held)" : ""));
        });
    }

    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no engine
        // yet.
        if (engine)
            engine->dispose();
    }

    ConnectProfilePtr egress() const {
        // The expiry is taken from the virtual clock, so a slow real run cannot expire the
        // profile.
        return std::make_shared<EgressProfile>("e3", "TROJAN", kConfig, clock->utcNow().addSecs(120), "");
    }

    // The pid of the xray.exe started last, as the stand-in recorded it.
    qint64 lastXrayPid() const {
        // The entries are walked in order and the last one with arguments wins. The result is 0
        // while no start has been recorded.
        qint64 pid = 0;
        for (const Json& entry : root.state().entries("xray.exe"))
            if (entry.contains("arguments"))
                pid = entry.value("pid", qint64{0});
        return pid;
    }

    // One virtual second, then the real work of that sample.
    bool nextSample() {
        // The clock moves exactly one second, but the counters come from a child process in real
        // time, so the sample has to be waited for. False means it did not come in time.
        const auto before = samples.size();
        clock->advance(1s);
        return eventually([&] { return samples.size() > before; });
    }
};

} // namespace

TEST_F(XrayEngineIntegrationTest, EgressTunnelWithTheStandInXrayUpToDisconnect) {
    EXPECT_TRUE(await(engine->prepare()));
    await(engine->connect(egress()));
    EXPECT_EQ(events, (QStringList{"connecting", "connected"}));
    // The first check was answered before connect returned, which is why `connected` is already
    // among the events.
    EXPECT_EQ(server.answered, 1);
    ASSERT_TRUE(eventually([&] { return lastXrayPid() > 0; }));
    const qint64 first = lastXrayPid();
    // Waits for the input record of this process; without it the comparison below could run over
    // no entries and pass without checking anything.
    ASSERT_TRUE(eventually([&] {
        for (const Json& entry : root.state().entries("xray.exe"))
            if (entry.value("event", "") == "stdin" && entry.value("pid", qint64{0}) == first)
                return true;
        return false;
    }));
    for (const Json& entry : root.state().entries("xray.exe")) {
        if (entry.value("event", "") == "stdin") {
            EXPECT_EQ(QString::fromStdString(entry.value("data", "")), windowsRuntimeConfig(kConfig));
        }
    }

    // Nineteen samples of traffic, then the 20th re-checks through the tunnel.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(nextSample()) << i;
    // The sample arrives before the check it triggers has gone through TLS, so the second answer
    // is awaited separately.
    EXPECT_TRUE(eventually([&] { return server.answered == 2; }));
    EXPECT_EQ(samples.last().rxBytes, 4096);
    EXPECT_EQ(samples.last().txBytes, 1024);
    EXPECT_EQ(events, (QStringList{"connecting", "connected"}));

    // Killed from outside: the engine holds traffic, then reports.
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return events.size() == 4; }));
    EXPECT_EQ(events.mid(2), (QStringList{"NETWORK_UNAVAILABLE (held)", "error"}));
    EXPECT_TRUE(guard->held());

    // A new tunnel releases the guard; disconnect ends its process.
    events.clear();
    await(engine->connect(egress()));
    EXPECT_EQ(events, (QStringList{"connecting", "connected"}));
    EXPECT_FALSE(guard->held());
    // The new process may be recorded later than connect returns; until then the last pid is still
    // the killed one.
    ASSERT_TRUE(eventually([&] { return lastXrayPid() != first; }));
    const qint64 second = lastXrayPid();
    await(engine->disconnect());
    EXPECT_EQ(events, (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
    EXPECT_TRUE(eventually([&] { return processGone(second); }));
    // A loop still running would sample again in these three seconds. The condition below stays
    // false, so the wait runs to its limit and gives late real work a chance to show.
    clock->advance(3s);
    eventually([] { return false; }, 300); // nothing more arrives
    EXPECT_EQ(events.size(), 4);
}
