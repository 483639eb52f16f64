// Time from `connect` to `connected` of the WireGuard engine against the
// stand-in tools, which answer at once: a service that is gone on the first
// query, runs on the first state read and shows a handshake on the first
// dump. What remains is the engine's own road of child processes; the poll
// intervals (200 ms gone, 300 ms running, the one-second sampler) are only
// reached when the real service is slower than that.

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/network/resolver/name_resolver.h"
#include "core/storage/secure_store.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace zm;
using namespace zm::vpn;

namespace {

// Issued keys only: the store is never read.
class NoSecureStore final : public SecureStore {
public:
    Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    Task<void> write(QString, QString) override { co_return; }
    Task<void> remove(QString) override { co_return; }
};

void runUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void connectToConnected(benchmark::State& state) {
    standin::StandinToolRoot root;
    if (!root.valid()) {
        state.SkipWithError("stand-in tools could not be installed");
        return;
    }
    auto runner = std::make_shared<QtProcessRunner>();
    auto clock = std::shared_ptr<Clock>(&systemClock(), [](Clock*) {});
    NoSecureStore store;
    SystemNameResolver resolver;
    QtNetworkInfo network;
    QtTcpProbe probe(systemClock());
    WindowsWireGuardEngine engine({runner, root.paths(), store, clock, resolver, network, probe});
    VpnStatus last = VpnStatus::disconnected;
    Subscription statuses = engine.status().subscribe([&](VpnStatus status) { last = status; });

    for (auto _ : state) {
        auto profile = std::make_shared<WireGuardProfile>(
            "n1", "A1:D1", "198.51.100.7:51820",
            "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32",
            QStringLiteral("oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM="), QStringList{"1.1.1.1"},
            QDateTime::currentDateTimeUtc().addSecs(300));
        const auto started = std::chrono::steady_clock::now();
        startDetached(engine.connect(profile));
        runUntil([&] { return last == VpnStatus::connected || last == VpnStatus::error; });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (last != VpnStatus::connected) {
            state.SkipWithError("the tunnel did not come up");
            return;
        }
        state.SetIterationTime(elapsed.count());

        startDetached(engine.disconnect());
        runUntil([&] { return last == VpnStatus::disconnected || last == VpnStatus::error; });
    }
    engine.dispose();
}

} // namespace

BENCHMARK(connectToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
