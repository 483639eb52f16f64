// Time from `connect` to `connected` of the WireGuard engine against the
// stand-in tools, which answer at once: a service that is gone on the first
// query, runs on the first state read and shows a handshake on the first
// dump. What remains is the engine's own road of child processes; the poll
// intervals (200 ms gone, 300 ms running, the one-second sampler) are only
// reached when the real service is slower than that.
//
// The bench waits in a blocking event loop, so the process's own CPU time is
// the engine's (and Qt's process handling); the tools' CPU time is counted
// apart, with the number of tool processes a connect starts.

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/network/resolver/name_resolver.h"
#include "core/storage/secure_store.h"
#include "platform/vpn/os/network_info.h"
#include "platform/vpn/wireguard/tcp_probe.h"
#include "platform/vpn/wireguard/windows_wireguard_engine.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

#include <sys/resource.h>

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

// Counts the programs the engine starts.
class CountingRunner final : public ProcessRunner {
public:
    Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        ++started;
        auto running = m_runner.run(std::move(program), std::move(arguments), std::move(options));
        co_return co_await std::move(running);
    }

    int started = 0;

private:
    QtProcessRunner m_runner;
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sleeps in the event loop until a status arrives that `done` accepts (or
// 30 s pass); the loop blocks between events, so the wait costs no CPU.
bool waitFor(Stream<VpnStatus> statuses, VpnStatus& last, const std::function<bool(VpnStatus)>& done) {
    if (done(last))
        return true;
    QEventLoop loop;
    Subscription watching = statuses.subscribe([&](VpnStatus status) {
        if (done(status))
            loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    loop.exec();
    return done(last);
}

void connectToConnected(benchmark::State& state) {
    standin::StandinToolRoot root;
    if (!root.valid()) {
        state.SkipWithError("stand-in tools could not be installed");
        return;
    }
    auto runner = std::make_shared<CountingRunner>();
    auto clock = std::shared_ptr<Clock>(&systemClock(), [](Clock*) {});
    NoSecureStore store;
    SystemNameResolver resolver;
    QtNetworkInfo network;
    QtTcpProbe probe(systemClock());
    WindowsWireGuardEngine engine({runner, root.paths(), store, clock, resolver, network, probe});
    VpnStatus last = VpnStatus::disconnected;
    Subscription statuses = engine.status().subscribe([&](VpnStatus status) { last = status; });
    double ownCpu = 0;
    double toolCpu = 0;
    int tools = 0;
    int connects = 0;

    for (auto _ : state) {
        auto profile = std::make_shared<WireGuardProfile>(
            "n1", "A1:D1", "198.51.100.7:51820",
            "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32",
            QStringLiteral("oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM="), QStringList{"1.1.1.1"},
            QDateTime::currentDateTimeUtc().addSecs(300));
        const int startedBefore = runner->started;
        const double ownBefore = cpuSeconds(RUSAGE_SELF);
        const double toolsBefore = cpuSeconds(RUSAGE_CHILDREN);
        const auto started = std::chrono::steady_clock::now();
        startDetached(engine.connect(profile));
        waitFor(engine.status(), last, [](VpnStatus status) {
            return status == VpnStatus::connected || status == VpnStatus::error;
        });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (last != VpnStatus::connected) {
            state.SkipWithError("the tunnel did not come up");
            return;
        }
        state.SetIterationTime(elapsed.count());
        ownCpu += cpuSeconds(RUSAGE_SELF) - ownBefore;
        toolCpu += cpuSeconds(RUSAGE_CHILDREN) - toolsBefore;
        tools += runner->started - startedBefore;
        ++connects;

        startDetached(engine.disconnect());
        waitFor(engine.status(), last, [](VpnStatus status) {
            return status == VpnStatus::disconnected || status == VpnStatus::error;
        });
    }
    engine.dispose();
    if (connects > 0) {
        state.counters["engine_cpu_ms_per_connect"] = ownCpu / connects * 1000;
        state.counters["tool_cpu_ms_per_connect"] = toolCpu / connects * 1000;
        state.counters["tools_per_connect"] = double(tools) / connects;
    }
}

} // namespace

BENCHMARK(connectToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
