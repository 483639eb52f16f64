// The connection controller's own cost, against the scripted engine and a
// connect service that answers at once on the virtual clock: what a connect
// and a disconnect take beyond the engine's time, and what a connected
// tunnel costs while nothing happens (the watchdog's two timers only).

#include "tests/support/connection/controller_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using namespace std::chrono_literals;

namespace {

void connectAndDisconnect(benchmark::State& state, const char* line) {
    ControllerHarness h;
    h.setCatalogue({ownNode("1", "JP"), leasedLine("w7", "JP"), egressLine("e5", "HK")});
    h.select(QString::fromLatin1(line));
    const bool watched = QString::fromLatin1(line) != QLatin1String("e5");
    for (auto _ : state) {
        h.toggle();
        if (watched) {
            h.engine().playConnected();
            h.advance(ConnectionController::kHandshakePoll);
        }
        if (h.state() != vpn::VpnStatus::connected) {
            state.SkipWithError("the connect did not end connected");
            return;
        }
        h.toggle();
        h.engine().clearCalls();
        h.service().clearCalls();
    }
}

void connectOwnNode(benchmark::State& state) {
    connectAndDisconnect(state, "1");
}
void connectLeasedLine(benchmark::State& state) {
    connectAndDisconnect(state, "w7");
}
void connectEgressLine(benchmark::State& state) {
    connectAndDisconnect(state, "e5");
}

// Wake-ups of a connected controller per minute: every engine call the
// watchdog makes is one timer firing.
void idleWhileConnected(benchmark::State& state) {
    ControllerHarness h;
    h.setCatalogue({ownNode("1", "JP")});
    h.select(QStringLiteral("1"));
    h.toggle();
    h.engine().playConnected();
    h.advance(ConnectionController::kHandshakePoll);
    h.engine().setProbeTunnelAnswer(1);
    double wakeUps = 0;
    double minutes = 0;
    for (auto _ : state) {
        h.engine().clearCalls();
        h.advance(1min);
        wakeUps += h.engine().calls().size();
        minutes += 1;
    }
    state.counters["wake_ups_per_minute"] = wakeUps / std::max(1.0, minutes);
    state.counters["pending_timers"] = double(h.clock().pendingTimers());
}

} // namespace

BENCHMARK(connectOwnNode)->Unit(benchmark::kMicrosecond);
BENCHMARK(connectLeasedLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(connectEgressLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(idleWhileConnected)->Unit(benchmark::kMicrosecond);
