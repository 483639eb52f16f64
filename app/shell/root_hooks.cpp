/*
 * Ties the connection providers to the root view: it parks long-lived watches in the caller's keep
 * list and completes the caller's overrides with the connection wiring.
 */
#include "app/shell/root_hooks.h"

#include "features/connection/controller/connection_providers.h"
#include "features/connection/selection/selected_node.h"
#include "features/update/state/update_providers.h"

#include <algorithm>

namespace zm::shell {

void watchSelectedLineRestore(ProviderContainer& container, KeepAlive& keep) {
    keep.push_back(
        std::make_shared<Watch<std::monostate>>(container.watch(connection::selectedNodeHydrationProvider)));
}

update::EngineDisconnect watchVpnEngine(ProviderContainer& container, KeepAlive& keep) {
    keep.push_back(std::make_shared<Watch<std::shared_ptr<vpn::VpnEngine>>>(
        container.watch(connection::vpnEngineProvider)));
    // Through the connection controller, so that its watchdog does not bring
    // the tunnel back while the installer runs.
    return container.read(update::updateEngineDisconnectProvider);
}

std::vector<Override> withConnectionWiring(std::vector<Override> overrides) {
    for (auto& wiring : connection::connectionOverrides()) {
        // Overrides are matched by the address of the provider they replace, so the caller's own
        // wins. The scan also sees wirings appended earlier in this loop, so the first of two for
        // one provider stays.
        const bool given = std::any_of(overrides.begin(), overrides.end(), [&](const Override& o) {
            return &o.provider() == &wiring.provider();
        });
        if (!given)
            overrides.push_back(std::move(wiring));
    }
    return overrides;
}

} // namespace zm::shell
