#pragma once

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "core/providers/core_providers.h"
#include "core/ui/overlay_host.h"
#include "core/ui/ui_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/node_shortcuts_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/nodes/presentation/nodes_model.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fake_ui.h"

#include <deque>
#include <functional>

namespace zm::nodes::test {

// An available WireGuard line with a probe host and port.
inline NodeItem line(QString id, QString country, QString city = {}) {
    NodeItem n;
    n.id = std::move(id);
    n.name = QStringLiteral("线路 ") + n.id;
    n.countryCode = std::move(country);
    n.city = std::move(city);
    n.available = true;
    n.host = QStringLiteral("127.0.0.1");
    n.port = 443;
    n.protocols = {QStringLiteral("WIREGUARD")};
    return n;
}

inline NodeItem with(NodeItem n, const std::function<void(NodeItem&)>& change) {
    change(n);
    return n;
}

// The favourites and recents as the secure store keeps them.
inline QString shortcutsDocument(const QStringList& favorites, const QStringList& recents) {
    const auto list = [](const QStringList& ids) {
        QStringList quoted;
        for (const auto& id : ids)
            quoted << QLatin1Char('"') + id + QLatin1Char('"');
        return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    return QStringLiteral(R"({"version":1,"favorites":%1,"recents":%2})").arg(list(favorites), list(recents));
}

// An engine whose probe answers after `delay` on the given clock; nothing
// else of it is used by the lines screen.
class ProbeEngine final : public vpn::VpnEngine {
public:
    explicit ProbeEngine(Clock& clock)
        : m_clock(clock) {}

    Millis delay{100};
    std::function<std::optional<qint64>(const QString& host, int port)> answer = [](const QString&, int) {
        return std::optional<qint64>(42);
    };
    bool supported = true;
    int probes = 0;

    vpn::Stream<vpn::VpnStatus> status() const override { return m_status.stream(); }
    vpn::Stream<vpn::VpnStats> stats() const override { return m_stats.stream(); }
    vpn::Stream<vpn::VpnFailure> failures() const override { return m_failures.stream(); }
    std::optional<vpn::TunnelDiagnostic> tunnelDiagnostic() const override { return std::nullopt; }
    bool reportsHandshake() const override { return true; }
    bool canRecover() const override { return true; }
    bool supportsLatencyProbe() const override { return supported; }
    Task<bool> prepare() override { co_return true; }
    Task<QString> publicKey(QString) override { co_return QString(); }
    Task<void> connect(vpn::ConnectProfilePtr) override { co_return; }
    Task<void> disconnect() override { co_return; }
    Task<void> applyPolicy(bool) override { co_return; }
    Task<bool> holdTraffic() override { co_return false; }
    Task<void> releaseTraffic() override { co_return; }
    Task<std::optional<qint64>> probe(QString host, int port) override {
        ++probes;
        co_await m_clock.sleep(delay);
        co_return answer(host, port);
    }
    Task<std::optional<qint64>> probeTunnel() override { co_return std::nullopt; }
    Task<qint64> networkEpoch() override { co_return 0; }
    void dispose() override {}

private:
    Clock& m_clock;
    vpn::BroadcastStream<vpn::VpnStatus> m_status{vpn::Delivery::synchronous};
    vpn::BroadcastStream<vpn::VpnStats> m_stats{vpn::Delivery::synchronous};
    vpn::BroadcastStream<vpn::VpnFailure> m_failures{vpn::Delivery::synchronous};
};

// The catalogue as the service would give it: each fetch is counted, may be
// held until the test releases it, and may fail.
struct FakeCatalogue {
    NodeList lines;
    bool hold = false;
    bool fail = false;
    int fetches = 0;
    std::deque<Completion<void>> held;

    Override override() {
        return nodesProvider.overrideWith([this](Ref&) -> Task<NodeList> {
            ++fetches;
            const bool failing = fail;
            // A copy: the fetch must leave the test's list as it is.
            NodeList answer = lines;
            if (hold) {
                Completion<void> gate;
                held.push_back(gate);
                co_await gate.wait();
            }
            if (failing)
                throw FormatError(QStringLiteral("节点列表不完整"));
            co_return answer;
        });
    }
    void releaseOne() {
        auto gate = held.front();
        held.pop_front();
        gate.setValue();
    }
};

// What every lines-screen test stands on: the providers with fakes, the
// virtual clock and a navigator showing "/nodes" on top of "/home".
struct LinesFixture {
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    VirtualClock& clock = *clockOwner;
    FakeCatalogue catalogue;
    std::shared_ptr<zm::test::FakeAppLifecycle> lifecycle = std::make_shared<zm::test::FakeAppLifecycle>();
    std::shared_ptr<ProbeEngine> engine = std::make_shared<ProbeEngine>(clock);
    // The engine the screen gets; a test may put the real one here.
    std::shared_ptr<vpn::VpnEngine> screenEngine = engine;
    std::shared_ptr<zm::test::FakeSecureStore> secure = std::make_shared<zm::test::FakeSecureStore>();

    // Without the clock for a page harness, which brings its own.
    std::vector<Override> overrides(bool withClock = true) {
        std::vector<Override> all{
            ui::appLifecycleProvider.overrideWithValue(lifecycle),
            connection::vpnEngineProvider.overrideWithValue(screenEngine),
            secureStoreProvider.overrideWithValue(secure),
            catalogue.override(),
        };
        if (withClock)
            all.push_back(clockProvider.overrideWithValue(clockOwner));
        return all;
    }

    void setShortcuts(const QStringList& favorites, const QStringList& recents) {
        secure->entries.insert(QStringLiteral("node_shortcuts_v1"), shortcutsDocument(favorites, recents));
    }
};

// Shows a location on the navigator; the push's completion is not awaited.
inline void pushOn(ui::Navigator& navigator, const QString& location) {
    startDetached(
        [](Task<QVariant> pushed) -> Task<void> { co_await std::move(pushed); }(navigator.push(location)));
}

} // namespace zm::nodes::test
