#include "app/shell/root_hooks.h"

#include "features/connection/selection/selected_node.h"

namespace zm::shell {

void watchSelectedLineRestore(ProviderContainer& container, KeepAlive& keep) {
    keep.push_back(
        std::make_shared<Watch<std::monostate>>(container.watch(connection::selectedNodeHydrationProvider)));
}

// Filled in by the connection controller piece:
//     auto watch = std::make_shared<Watch<std::shared_ptr<VpnEngine>>>(container.watch(vpnEngineProvider));
//     keep.push_back(watch);
//     return [engine = watch->value()]() -> Task<void> { co_await engine->disconnect(); };
update::EngineDisconnect watchVpnEngine(ProviderContainer&, KeepAlive&) {
    return {};
}

} // namespace zm::shell
