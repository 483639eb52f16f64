/*
 * Wires the connection feature into the provider container. The engine provider assembles the
 * engine stack from the store, folders, clock, resolver and traffic guard, and ties the stack's
 * end to its own disposal. Small state providers carry the failure, the notice and the held flag,
 * starting empty or false. The overrides at the end let the session reset and the updater act on
 * the connection: the reset talks to the engine directly, the updater goes through the controller.
 */
#include "features/connection/controller/connection_providers.h"

#include "core/network/resolver/name_resolver.h"
#include "core/providers/core_providers.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/session/state/session_reset_hooks.h"
#include "features/update/state/update_providers.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "platform/vpn/os/defaults/os_defaults.h"

namespace zm::connection {

const NotifierProvider<ConnectionController> connectionControllerProvider{
    ProviderOptions{.name = "connectionControllerProvider"}};

namespace {

// The provider's folders, handed to the engine stack, which owns what it is
// given.
class SharedPlatformPaths final : public vpn::PlatformPaths {
public:
    // Shares ownership of the wrapped folders, so they stay valid for as long as the engine stack
    // holds this adapter, whatever becomes of the provider's own share.
    explicit SharedPlatformPaths(std::shared_ptr<const vpn::PlatformPaths> paths)
        : m_paths(std::move(paths)) {}
    QString windowsFolder() const override { return m_paths->windowsFolder(); }
    QString systemFolder() const override { return m_paths->systemFolder(); }
    QString programDataFolder() const override { return m_paths->programDataFolder(); }
    QString programFolder() const override { return m_paths->programFolder(); }
    QString wireGuardFolder() const override { return m_paths->wireGuardFolder(); }

private:
    std::shared_ptr<const vpn::PlatformPaths> m_paths;
};

} // namespace

const Provider<const vpn::PlatformPaths> enginePlatformPathsProvider{
    [](Ref&) { return std::shared_ptr<const vpn::PlatformPaths>(vpn::defaultPlatformPaths()); },
    {.name = "enginePlatformPathsProvider"}};

const Provider<vpn::TrafficGuard> engineTrafficGuardProvider{
    [](Ref&) -> std::shared_ptr<vpn::TrafficGuard> {
        return std::make_shared<vpn::WindowsTrafficGuard>(vpn::defaultFilteringPlatform());
    },
    {.name = "engineTrafficGuardProvider"}};

const Provider<vpn::VpnEngine> vpnEngineProvider{
    [](Ref& ref) {
        auto store = ref.watch(secureStoreProvider);
        auto paths = std::make_unique<SharedPlatformPaths>(ref.watch(enginePlatformPathsProvider));
        auto engine = vpn::makeEngineStack(
            *store, ref.watch(clockProvider), std::make_shared<SystemNameResolver>(), std::move(paths),
            vpn::kToolDeadline, ref.watch(engineTrafficGuardProvider), ref.watch(appShownProvider));
        // The callback holds its own share, so the engine still exists when it is disposed.
        // Disposal does not wait for other holders of the pointer to let go.
        ref.onDispose([engine] { engine->dispose(); });
        // The engine keeps its keys in the store: the store lives as long.
        return std::shared_ptr<vpn::VpnEngine>(engine.get(), [engine, store](vpn::VpnEngine*) mutable {
            // The deleter ignores its pointer argument and drops the two captured shares, engine
            // first, because the stack was built on a plain reference to the store and must not be
            // left holding it after the store has gone.
            engine.reset();
            store.reset();
        });
    },
    {.name = "vpnEngineProvider"}};

// ConnectionWatchdog::recover reads this after a run: a terminal code found here ends recovery
// instead of starting another round.
const StateProvider<std::optional<vpn::VpnFailure>> connectionFailureProvider{
    [](Ref&) { return std::optional<vpn::VpnFailure>(); }, {.name = "connectionFailureProvider"}};

const StateProvider<std::optional<QString>> connectionNoticeProvider{
    [](Ref&) { return std::optional<QString>(); }, {.name = "connectionNoticeProvider"}};

const StateProvider<bool> trafficHeldProvider{[](Ref&) { return false; }, {.name = "trafficHeldProvider"}};

const ValueProvider<bool> vpnDemoModeProvider{[](Ref&) { return false; }, {.name = "vpnDemoModeProvider"}};

namespace {

// Takes the Ref by value so that the coroutine frame owns it across the suspension.
Task<void> disconnectThroughController(Ref ref) {
    co_await ref.notifier(connectionControllerProvider)->disconnect();
}

std::shared_ptr<SessionResetHooks> resetHooks() {
    auto hooks = std::make_shared<SessionResetHooks>();
    // Forgetting the selection is listed ahead of invalidating the controller, which matches
    // ConnectionNeighbours::selectionForgotten: a changed epoch announces that a reset is about to
    // follow. Keep that order when adding steps.
    hooks->clearConnectionState = {
        [](const Ref& ref) { forgetSelectedNode(ref); },
        [](const Ref& ref) { ref.invalidate(connectionControllerProvider); },
        [](const Ref& ref) { ref.invalidate(nodes::nodesProvider); },
        [](const Ref& ref) { ref.invalidate(latencyProvider); },
        [](const Ref& ref) { ref.invalidate(connectionFailureProvider); },
    };
    hooks->disconnectEngine = [](const Ref& ref) -> Task<void> {
        // The local share keeps the engine alive until its disconnect has finished, even if the
        // provider drops it meanwhile.
        const auto engine = ref.read(vpnEngineProvider);
        co_await engine->disconnect();
    };
    return hooks;
}

} // namespace

// The update override returns a function that is called after its builder has returned, hence the
// Ref captured by copy.
std::vector<Override> connectionOverrides() {
    return {
        sessionResetHooksProvider.overrideWith([](Ref&) { return resetHooks(); }),
        update::updateEngineDisconnectProvider.overrideWith([](Ref& ref) -> update::EngineDisconnect {
            // A disconnect through the controller, so that its watchdog does
            // not bring the tunnel back while the installer runs.
            return [ref] { return disconnectThroughController(ref); };
        }),
    };
}

} // namespace zm::connection
