// The WireGuard engine against the stand-in Windows tools as real child
// processes, on the real clock: from prepare to a confirmed tunnel with
// statistics, then disconnect with the file wiped.

#include "core/async/clock.h"
#include "core/network/resolver/name_resolver.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/wireguard/config_folder.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"
#include "tests/platform/vpn/wireguard/engine_events.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/full_disk.h"
#include "tests/support/process/eventually.h"
#include "tests/support/stretched_clock.h"
#include "tools/standin-tools/standin_tool_root.h"
#include "tools/standin-tools/tunnel_service_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

using namespace zm;
using namespace zm::vpn;
using zm::json::Json;
using zm::test::await;
using zm::test::eventually;

namespace {

const QString kServerKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

class WireGuardEngineIntegrationTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: events first, then the engine, and only then the
    // probe, network, resolver, store and tools it was built with. Keep anything the engine takes
    // above it.
    standin::StandinToolRoot root;
    std::shared_ptr<QtProcessRunner> runner = std::make_shared<QtProcessRunner>();
    test::FakeSecureStore store;
    SystemNameResolver resolver;
    QtNetworkInfo network;
    QtTcpProbe probe{systemClock()};
    // The clock belongs to loadTolerantClock(), so the shared_ptr gets a deleter that does
    // nothing.
    WindowsWireGuardEngine engine{{runner, root.paths(), store,
                                   std::shared_ptr<Clock>(&zm::test::loadTolerantClock(), [](Clock*) {}),
                                   resolver, network, probe}};

    test::EngineEvents events{engine};
    std::vector<VpnStatus>& statuses = events.statuses;
    std::vector<VpnFailure>& failures = events.failures;
    std::vector<VpnStats>& stats = events.stats;

    void SetUp() override { ASSERT_TRUE(root.valid()); }

    // Valid for 300 s from the call, which leaves a run on the real clock room to finish.
    ConnectProfilePtr profile() const {
        return std::make_shared<WireGuardProfile>(
            "n1", "A1:D1", "198.51.100.7:51820", kServerKey, "10.7.0.2/32", std::nullopt,
            QStringList{"1.1.1.1", "8.8.8.8"}, QDateTime::currentDateTimeUtc().addSecs(300));
    }

    Json tunnel() const { return root.state().readRecord(standin::kTunnelRecord); }

    // The log also holds entries with an "event" member, such as "installed", which are not calls
    // of a tool and are left out.
    std::vector<std::string> toolsCalled() const {
        std::vector<std::string> tools;
        for (const Json& entry : root.state().entries())
            if (!entry.contains("event"))
                tools.push_back(entry.value("tool", ""));
        return tools;
    }
};

} // namespace

TEST_F(WireGuardEngineIntegrationTest, PrepareConnectSampleAndDisconnect) {
    ASSERT_TRUE(await(engine.prepare()));

    await(engine.connect(profile()));
    ASSERT_TRUE(eventually([&] { return stats.size() >= 2; })) << "no statistics";
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_TRUE(failures.empty());
    EXPECT_GT(stats[1].rxBytes, stats[0].rxBytes);
    EXPECT_GT(stats[0].rxRate, 0);
    EXPECT_TRUE(tunnel().value("installed", false));

    // What the service was installed from: the stored key pair's private key,
    // in CR LF.
    const QString privateKey = store.entries.value("wg-private:A1:D1");
    ASSERT_EQ(privateKey.size(), 44);
    std::optional<std::string> installed;
    for (const Json& entry : root.state().entries("wireguard.exe"))
        if (entry.value("event", "") == "installed")
            installed = entry.value("config", "");
    ASSERT_TRUE(installed);
    // Whether "::/0" is routed is taken from the installed text itself, so both forms of
    // AllowedIPs pass; every other byte has to match.
    EXPECT_EQ(QByteArray::fromStdString(*installed),
              "[Interface]\r\nPrivateKey = " + privateKey.toLatin1() +
                  "\r\nAddress = 10.7.0.2/32\r\nDNS = 1.1.1.1, 8.8.8.8\r\nMTU = "
                  "1280\r\n\r\n[Peer]\r\nPublicKey = " +
                  kServerKey.toLatin1() + "\r\nAllowedIPs = 0.0.0.0/0" +
                  (installed->find("::/0") != std::string::npos ? ", ::/0" : "") +
                  "\r\nEndpoint = 198.51.100.7:51820\r\nPersistentKeepalive = 25\r\n");

    // The folder's rules as icacls left them and PowerShell reads them back.
    const QString folder = QFileInfo(engine.configPath()).absolutePath();
    const Json acl =
        root.state().readRecord(standin::kAclRecord)["paths"][json::toStd(standin::aclKey(folder))];
    // S-1-5-32-544 is the Administrators group and S-1-5-18 the local system: they alone have
    // rules, and nothing is inherited from the parent folder, which could let other users read the
    // private key.
    EXPECT_EQ(acl["owner"], "S-1-5-32-544");
    EXPECT_EQ(acl["explicit"], (Json{"S-1-5-18", "S-1-5-32-544"}));
    EXPECT_EQ(acl["inherited"], Json::array());
    // Only the first eleven calls are compared: the folder's rules are set (icacls.exe) and read
    // back (powershell.exe) before wireguard.exe installs the service. Sampling adds further
    // calls, as many as time allows.
    const auto road = toolsCalled();
    EXPECT_EQ(
        std::vector<std::string>(road.begin(), road.begin() + 11),
        (std::vector<std::string>{"net.exe", "sc.exe", "sc.exe", "netsh.exe", "netsh.exe", "icacls.exe",
                                  "icacls.exe", "powershell.exe", "icacls.exe", "wireguard.exe", "sc.exe"}));

    await(engine.disconnect());
    ASSERT_TRUE(eventually([&] { return statuses.size() >= 4; }));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting,
                                     VpnStatus::disconnected}));
    // Only the file with the private key goes; the folder with its rules stays.
    EXPECT_FALSE(QFileInfo::exists(engine.configPath()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The default is true, so a record without the member fails the check instead of passing as
    // removed; after the connect the default was false for the same reason.
    EXPECT_FALSE(tunnel().value("installed", true));
    const std::size_t samples = stats.size();
    // Sampling must have stopped: real time passes during the sleep, and processEvents() then runs
    // a timer that came due meanwhile.
    QThread::msleep(1500);
    QCoreApplication::processEvents();
    EXPECT_EQ(stats.size(), samples);
}

TEST_F(WireGuardEngineIntegrationTest, ServiceStoppingBeforeTheHandshakeIsReported) {
    // Running at the install, stopped at the first sample: the handshake
    // window counts from the start of the connect, which a loaded machine can
    // use up before a later sample.
    root.state().writeRecord(standin::kTunnelRecord,
                             {{"states", {"RUNNING", "STOPPED"}}, {"handshakeAfter", 100}});
    await(engine.connect(profile()));
    ASSERT_TRUE(eventually([&] { return !failures.empty(); }));
    // The service state that ended the attempt travels in the failure, and the status goes from
    // connecting to error without ever being connected.
    EXPECT_EQ(failures, (std::vector{failures::tunnelServiceStopped("STOPPED")}));
    EXPECT_EQ(statuses, (std::vector{VpnStatus::connecting, VpnStatus::error}));
    const auto diagnostic = engine.tunnelDiagnostic();
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->stage, "service");
    // The dump's keys never reach the report.
    EXPECT_TRUE(diagnostic->logSummary.contains("wg_exit=0\n"));
    // wg_exit=0 above shows that the dump was taken, so the absence of the key cannot be explained
    // by a dump that never ran.
    EXPECT_FALSE(diagnostic->logSummary.contains("oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM="));
    EXPECT_FALSE(QFileInfo::exists(engine.configPath()));
    EXPECT_FALSE(tunnel().value("installed", true));
}

TEST_F(WireGuardEngineIntegrationTest, FolderOfAForeignOwnerIsRefused) {
    // The folder has to exist before the connect, so that the engine meets it with the foreign
    // owner written below and does not create its own.
    const QString folder = QFileInfo(engine.configPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    root.state().writeRecord(
        standin::kAclRecord,
        {{"paths",
          {{json::toStd(standin::aclKey(folder)),
            {{"owner", "S-1-5-21-1-2-3-1001"}, {"explicit", Json::array()}, {"inherited", {"S-1-5-18"}}}}}}});
    await(engine.connect(profile()));
    ASSERT_TRUE(eventually([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, (std::vector{failures::configDirUntrusted()}));
    EXPECT_FALSE(QFileInfo::exists(engine.configPath()));
    // The refusal comes before any change: no rule is rewritten and nothing is installed.
    EXPECT_TRUE(root.state().entries("icacls.exe").empty());
    EXPECT_TRUE(root.state().entries("wireguard.exe").empty());
}

TEST(QtTcpProbeTest, TimesAConnectOrYieldsNone) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QtTcpProbe probe(systemClock());
    const auto elapsed = await(probe.connectMs("127.0.0.1", server.serverPort(), Millis(2000)));
    ASSERT_TRUE(elapsed);
    EXPECT_GE(*elapsed, 0);
    EXPECT_LT(*elapsed, 2000);

    // Read before close(), after which serverPort() returns 0. Nothing listens on the port then,
    // so the connect is refused and yields none.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_EQ(await(probe.connectMs("127.0.0.1", port, Millis(2000))), std::nullopt);
    // A black-holed address runs into the limit.
    const auto limited = await(probe.connectMs("192.0.2.1", 9, Millis(200)));
    EXPECT_EQ(limited, std::nullopt);
}

TEST_F(WireGuardEngineIntegrationTest, AFullDiskFailsTheConnectBeforeAnythingIsInstalled) {
    const QString programData = root.paths().programDataFolder();
    ASSERT_TRUE(QDir().mkpath(programData));
    test::FullDisk disk(programData);
    ZM_REQUIRE_FULL_DISK(disk);
    // Filled only once the folder exists, so that the step that fails is writing the configuration
    // and not creating its folder.
    ASSERT_TRUE(disk.fill());
    await(engine.connect(profile()));
    ASSERT_TRUE(eventually([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, (std::vector{failures::connectFailed()}));
    const auto diagnostic = engine.tunnelDiagnostic();
    ASSERT_TRUE(diagnostic);
    // The failure itself is the general connectFailed(); the cause, that the tunnel configuration
    // could not be written, is found only in the diagnostic.
    EXPECT_TRUE(diagnostic->logSummary.contains(QStringLiteral("无法写入隧道配置")))
        << diagnostic->logSummary.toStdString();
    // Never a service over an empty file.
    EXPECT_TRUE(root.state().entries("wireguard.exe").empty());
    // False is the default here because a tunnel that was never installed may have no such member.
    EXPECT_FALSE(tunnel().value("installed", false));
    EXPECT_FALSE(QFileInfo::exists(engine.configPath()));
}
