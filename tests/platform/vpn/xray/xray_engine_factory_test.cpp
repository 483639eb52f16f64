// The engine the provider builds, with the production seams of this platform.

#include "core/async/virtual_clock.h"
#include "platform/standin/recording_filtering_platform.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "tests/platform/vpn/xray/fake_wireguard_engine.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::vpn;
using zm::test::await;

namespace {

class NoResolver final : public NameResolver {
public:
    Task<QList<QHostAddress>> lookup(QString) override {
        throw LookupError("no lookups here");
        // The co_return is not reached, but it makes this function a coroutine, so the LookupError
        // travels through the task instead of leaving a plain call.
        co_return QList<QHostAddress>{};
    }
};

} // namespace

TEST(XrayEngineFactory, BuildsTheEngineAroundTheWireGuardEngine) {
    auto clock = std::make_shared<VirtualClock>();
    auto resolver = std::make_shared<NoResolver>();
    auto wireGuard = std::make_shared<vpn::test::FakeWireGuardEngine>();
    QTemporaryDir root;
    auto engine = makeXrayEngine(wireGuard, makeTunnelHostMemory(resolver, clock), clock, resolver,
                                 std::make_shared<standin::StandinPlatformPaths>(root.path()));
    EXPECT_TRUE(wireGuard->hasServiceLossHook());
    // The wrapped fake answers false to canRecover, so this true is the Xray engine's own answer.
    EXPECT_TRUE(engine->canRecover());

    // The guard over this platform's filtering stand-in lets the client through.
    EXPECT_TRUE(await(engine->holdTraffic()));
    await(engine->releaseTraffic());
    // The count depends on the machine's interfaces, so just the lower bound is checked; 0 is what
    // a disposed engine answers.
    EXPECT_GE(await(engine->networkEpoch()), 1);
    EXPECT_EQ(await(engine->probeTunnel()), std::nullopt);

    engine->dispose();
    EXPECT_TRUE(wireGuard->disposed);
    // The fake's dispose leaves its hook in place, so an empty hook here shows that the Xray
    // engine removed it.
    EXPECT_FALSE(wireGuard->hasServiceLossHook());
}

TEST(XrayEngineFactory, TheGuardLetsThroughTheWireGuardToolsOfTheEnginesPaths) {
    // The WireGuard engine runs its tools from these paths; the guard must
    // let the same wireguard.exe through, wherever the system keeps it.
    QTemporaryDir root;
    auto paths = std::make_shared<standin::StandinPlatformPaths>(root.path());
    const QString wireGuardExe = nativePath(paths->wireGuardFolder(), "wireguard.exe");
    ASSERT_TRUE(QDir().mkpath(paths->wireGuardFolder()));
    // An empty file is enough, and the temporary QFile closes at the end of the statement. Without
    // the file the guard would not list wireguard.exe.
    ASSERT_TRUE(QFile(wireGuardExe).open(QIODevice::WriteOnly));

    auto clock = std::make_shared<VirtualClock>();
    auto resolver = std::make_shared<NoResolver>();
    XrayEngineSeams seams = defaultXrayEngineSeams(clock, resolver, paths);
    auto platform = std::make_unique<standin::RecordingFilteringPlatform>();
    // Taken before the move below. The guard owns the platform from then on, so this pointer is
    // valid as long as the guard lives.
    auto* filtering = platform.get();
    seams.guard = std::make_shared<WindowsTrafficGuard>(std::move(platform));
    WindowsXrayEngine engine(makeTunnelHostMemory(resolver, clock),
                             std::make_shared<vpn::test::FakeWireGuardEngine>(), std::move(seams));

    ASSERT_TRUE(await(engine.holdTraffic()));
    QStringList permitted;
    // App paths are collected from the filters installed by the hold, so this must run before
    // dispose. Filters may carry empty paths, which are skipped.
    for (const auto& filter : filtering->installed)
        for (const auto& path : filter.appPaths)
            if (!path.empty())
                permitted.append(QString::fromStdU16String(path));
    EXPECT_TRUE(permitted.contains(wireGuardExe)) << permitted.join(' ').toStdString();
    engine.dispose();
}
