// The engine the provider builds, with the production seams of this platform.

#include "core/async/virtual_clock.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "tests/platform/vpn/xray/fake_wireguard_engine.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::vpn;
using zm::test::await;

namespace {

class NoResolver final : public NameResolver {
public:
    Task<QList<QHostAddress>> lookup(QString) override {
        throw LookupError("no lookups here");
        co_return QList<QHostAddress>{};
    }
};

} // namespace

TEST(XrayEngineFactory, BuildsTheEngineAroundTheWireGuardEngine) {
    auto clock = std::make_shared<VirtualClock>();
    auto resolver = std::make_shared<NoResolver>();
    auto wireGuard = std::make_shared<vpn::test::FakeWireGuardEngine>();
    auto engine =
        makeXrayEngine(wireGuard, wireGuard, makeTunnelHostMemory(resolver, clock), clock, resolver);
    EXPECT_TRUE(wireGuard->hasServiceLossHook());
    EXPECT_TRUE(engine->canRecover());

    // The guard over this platform's filtering stand-in lets the client through.
    EXPECT_TRUE(await(engine->holdTraffic()));
    await(engine->releaseTraffic());
    EXPECT_GE(await(engine->networkEpoch()), 1);
    EXPECT_EQ(await(engine->probeTunnel()), std::nullopt);

    engine->dispose();
    EXPECT_TRUE(wireGuard->disposed);
    EXPECT_FALSE(wireGuard->hasServiceLossHook());
}
