#include "app/shell/root_hooks.h"

namespace zm::shell {

// Filled in by the selected-line piece:
//     keep.push_back(std::make_shared<Watch<...>>(container.watch(selectedNodeHydrationProvider)));
void watchSelectedLineRestore(ProviderContainer&, KeepAlive&) {}

// Filled in by the connection controller piece:
//     auto watch = std::make_shared<Watch<std::shared_ptr<VpnEngine>>>(container.watch(vpnEngineProvider));
//     keep.push_back(watch);
//     return [engine = watch->value()]() -> Task<void> { co_await engine->disconnect(); };
update::EngineDisconnect watchVpnEngine(ProviderContainer&, KeepAlive&) {
    return {};
}

} // namespace zm::shell
