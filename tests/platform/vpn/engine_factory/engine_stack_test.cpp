// The engine the client uses — the Xray engine around the WireGuard engine —
// built from its production seams against the stand-in tools, from prepare
// to a confirmed WireGuard tunnel and back.

#include "core/async/virtual_clock.h"
#include "core/network/resolver/name_resolver.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/process/eventually.h"
#include "tests/support/stretched_clock.h"
#include "tools/standin-tools/standin_tool_root.h"
#include "tools/standin-tools/tunnel_service_tools.h"

#include "tests/support/vpn/fake_vpn_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zm;
using namespace zm::vpn;
using zm::json::Json;
using zm::test::await;
using zm::test::eventually;

TEST(EngineStack, WireGuardLineThroughTheXrayEngine) {
    // Declared first and so destroyed last: the engine's tools and paths work inside this folder
    // until the engine is gone.
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    zm::test::FakeSecureStore store;
    // The factory wants a shared pointer, but this clock belongs to the function that returns it.
    // The empty deleter lets the engine share it without ever freeing it.
    auto clock = std::shared_ptr<Clock>(&zm::test::loadTolerantClock(), [](Clock*) {});
    auto engine = makeEngineStack(store, clock, std::make_shared<SystemNameResolver>(),
                                  std::make_shared<standin::StandinPlatformPaths>(root.path()));
    // Both lists stand before the watches that write to them, so they are destroyed after them.
    std::vector<VpnStatus> statuses;
    std::vector<VpnStats> stats;
    auto statusWatch = engine->status().subscribe([&](VpnStatus s) { statuses.push_back(s); });
    auto statsWatch = engine->stats().subscribe([&](const VpnStats& s) { stats.push_back(s); });

    ASSERT_TRUE(await(engine->prepare()));
    // The expiry is counted from the machine's real time, so the test has five minutes to reach
    // connect before the profile runs out.
    ConnectProfilePtr profile = std::make_shared<WireGuardProfile>(
        "n1", "A1:D1", "198.51.100.7:51820", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32",
        std::nullopt, QStringList{"1.1.1.1"}, QDateTime::currentDateTimeUtc().addSecs(300));
    await(engine->connect(profile));
    // The end of connect does not promise a confirmed tunnel. The status and the first traffic
    // figures come through the streams, so the test waits for both.
    ASSERT_TRUE(eventually([&] {
        return std::find(statuses.begin(), statuses.end(), VpnStatus::connected) != statuses.end() &&
               !stats.empty();
    }));
    // Reading the front is allowed because the wait above proved the list is not empty.
    EXPECT_EQ(statuses.front(), VpnStatus::connecting);
    // The fallback is the failing answer: false here, where installed is expected, and true after
    // disconnect. A record that was never written therefore cannot pass either check.
    EXPECT_TRUE(root.state().readRecord(standin::kTunnelRecord).value("installed", false));

    // No polling follows: when disconnect has ended, the service must already be removed.
    await(engine->disconnect());
    // The tunnel service the WireGuard engine installed is gone again.
    EXPECT_FALSE(root.state().readRecord(standin::kTunnelRecord).value("installed", true));
    engine->dispose();
}

TEST(EngineStack, DroppedRightAfterDisposeItStillRemovesTheTunnel) {
    // The teardown that dispose starts runs its tools after the last owner
    // of the stack is gone; it keeps what it runs them with.
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    zm::test::FakeSecureStore store;
    auto clock = std::shared_ptr<Clock>(&zm::test::loadTolerantClock(), [](Clock*) {});
    // Kept in a variable because the test itself needs the program data folder to find the
    // configuration file.
    auto paths = std::make_shared<standin::StandinPlatformPaths>(root.path());
    auto engine = makeEngineStack(store, clock, std::make_shared<SystemNameResolver>(), paths);
    // Once set it stays set, so a later status cannot hide that the line came up.
    bool connected = false;
    auto statusWatch =
        engine->status().subscribe([&](VpnStatus s) { connected |= s == VpnStatus::connected; });
    ConnectProfilePtr profile = std::make_shared<WireGuardProfile>(
        "n1", "A1:D1", "198.51.100.7:51820", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32",
        std::nullopt, QStringList{"1.1.1.1"}, QDateTime::currentDateTimeUtc().addSecs(300));
    // Unlike the first test, nothing calls prepare: connect has to bring the line up without it.
    await(engine->connect(profile));
    ASSERT_TRUE(eventually([&] { return connected; }));
    const QString configPath = paths->programDataFolder() + "/ZomelVPN/zomel.conf";
    // Proves the file was there while connected; otherwise its absence at the end would say
    // nothing about the teardown.
    ASSERT_TRUE(QFileInfo::exists(configPath));

    // Reporting ends first, then dispose starts the teardown, then the test's only reference to
    // the stack goes. With the order of the last two swapped, dispose would be called on a null
    // pointer.
    statusWatch.cancel();
    engine->dispose();
    engine.reset();
    // There is no task left to await, so the test polls the tool record and the disk until service
    // and file are both gone.
    EXPECT_TRUE(eventually([&] {
        return !root.state().readRecord(standin::kTunnelRecord).value("installed", true) &&
               !QFileInfo::exists(configPath);
    }));
}

// The earlier run was killed while connected: its service is installed and
// its configuration, with the key, is on disk.
struct LeftoverTunnel {
    // The order of the members matters: paths is built from root, and configPath from paths.
    standin::StandinToolRoot root;
    std::shared_ptr<standin::StandinPlatformPaths> paths =
        std::make_shared<standin::StandinPlatformPaths>(root.path());
    QString configPath = paths->programDataFolder() + "/ZomelVPN/zomel.conf";

    // Returns false when the tool folder, the directory or the file cannot be set up, so a caller
    // must assert it. The directory is made first because opening a file does not create its
    // folder.
    bool leave() {
        QFile leftover(configPath);
        if (!root.valid() || !QDir().mkpath(QFileInfo(configPath).absolutePath()) ||
            !leftover.open(QIODevice::WriteOnly))
            return false;
        // The word LEFTOVER is a marker: the next test looks for it to tell this file from the one
        // a new connect writes.
        leftover.write("[Interface]\r\nPrivateKey = LEFTOVER\r\n");
        root.state().writeRecord(standin::kTunnelRecord, {{"installed", true}});
        return true;
    }
    // Waits until the service record and the configuration are both gone; either one alone is not
    // enough.
    bool removed() {
        return eventually([&] {
            return !root.state().readRecord(standin::kTunnelRecord).value("installed", true) &&
                   !QFileInfo::exists(configPath);
        });
    }
};

TEST(EngineStack, ATunnelLeftUpByAnEarlierRunIsRemovedAtStartAndLinesStillConnect) {
    LeftoverTunnel left;
    ASSERT_TRUE(left.leave());
    auto& root = left.root;
    const QString configPath = left.configPath;

    zm::test::FakeSecureStore store;
    auto clock = std::shared_ptr<Clock>(&zm::test::loadTolerantClock(), [](Clock*) {});
    auto engine = makeEngineStack(store, clock, std::make_shared<SystemNameResolver>(), left.paths);
    std::vector<VpnStatus> statuses;
    // Subscribed straight after the stack is built, since the removal starts without being asked
    // and any status it sent should be caught.
    auto statusWatch = engine->status().subscribe([&](VpnStatus s) { statuses.push_back(s); });

    // Gone without any connect, and nothing reported.
    EXPECT_TRUE(left.removed());
    EXPECT_TRUE(statuses.empty());

    ASSERT_TRUE(await(engine->prepare()));
    ConnectProfilePtr profile = std::make_shared<WireGuardProfile>(
        "n1", "A1:D1", "198.51.100.7:51820", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32",
        std::nullopt, QStringList{"1.1.1.1"}, QDateTime::currentDateTimeUtc().addSecs(300));
    await(engine->connect(profile));
    ASSERT_TRUE(eventually(
        [&] { return std::find(statuses.begin(), statuses.end(), VpnStatus::connected) != statuses.end(); }));
    EXPECT_EQ(statuses.front(), VpnStatus::connecting);
    std::vector<std::string> services;
    // Entries with an event are passed over; of the others the first argument tells what
    // wireguard.exe was asked to do.
    for (const Json& entry : root.state().entries("wireguard.exe"))
        if (!entry.contains("event"))
            services.push_back(entry["arguments"][0].get<std::string>());
    // Exactly one removal and then one installation: a connect that cleaned up a second time would
    // add an entry and fail here.
    EXPECT_EQ(services, (std::vector<std::string>{"/uninstalltunnelservice", "/installtunnelservice"}));
    EXPECT_TRUE(root.state().readRecord(standin::kTunnelRecord).value("installed", false));
    QFile written(configPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The new configuration must replace the old file, not be appended to it.
    EXPECT_FALSE(written.readAll().contains("LEFTOVER"));

    await(engine->disconnect());
    EXPECT_FALSE(root.state().readRecord(standin::kTunnelRecord).value("installed", true));
    EXPECT_FALSE(QFileInfo::exists(configPath));
    engine->dispose();
}

TEST(EngineStack, AStackDroppedAtOnceStillRemovesTheLeftoverTunnel) {
    // The app quits while the removal at start still runs its tools: the
    // removal keeps what it runs them with, the clock too.
    LeftoverTunnel left;
    ASSERT_TRUE(left.leave());
    zm::test::FakeSecureStore store;
    // Owned for real this time, unlike the borrowed clock above, so that resetting it below drops
    // the test's share.
    auto clock = std::make_shared<VirtualClock>();
    auto engine = makeEngineStack(store, clock, std::make_shared<SystemNameResolver>(), left.paths);
    // Nothing is awaited between building the stack and giving up engine and clock, so the removal
    // must finish on references of its own.
    engine->dispose();
    engine.reset();
    clock.reset();
    EXPECT_TRUE(left.removed());
}
