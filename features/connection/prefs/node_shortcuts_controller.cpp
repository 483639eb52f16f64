/*
 * Loads the favourites and recents through the provider container and passes both kinds of change
 * to one queue, which computes, saves and then publishes each in turn. The list rules themselves
 * stay in NodeShortcuts; only the order and the storage are handled here.
 */
#include "features/connection/prefs/node_shortcuts_controller.h"

#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"

namespace zm::connection {

NodeShortcutsController::NodeShortcutsController()
    : m_changes([this] { return ref().future(nodeShortcutsProvider); },
                [this](NodeShortcuts value) { setData(std::move(value)); },
                QStringLiteral("the favourites and recents are gone")) {}

Task<NodeShortcuts> NodeShortcutsController::build(Ref& ref) {
    const auto storage = ref.watch(nodeShortcutsStoreProvider);
    co_return co_await storage->load();
}

Task<void> NodeShortcutsController::toggleFavorite(QString id) {
    // The id is captured by copy because the function runs later, at the change's turn.
    return update([id](const NodeShortcuts& current) { return current.toggleFavorite(id); });
}

Task<void> NodeShortcutsController::recordRecent(QString id) {
    // Recording the line already in front gives an equal value, so nothing is written or
    // published.
    return update([id](const NodeShortcuts& current) { return current.recordRecent(id); });
}

Task<void> NodeShortcutsController::update(StoredChanges<NodeShortcuts>::Transform transform) {
    // No validity check is passed, so a change still queued when build runs again is applied to
    // the reloaded value instead of failing.
    return m_changes.apply(ref().read(nodeShortcutsStoreProvider), std::move(transform));
}

const Provider<NodeShortcutsStorage> nodeShortcutsStoreProvider{
    [](Ref& ref) -> std::shared_ptr<NodeShortcutsStorage> {
        auto secure = ref.watch(secureStoreProvider);
        return keepingAlive<NodeShortcutsStorage>(std::make_unique<SecureNodeShortcutsStorage>(*secure),
                                                  secure);
    },
    {.name = "nodeShortcutsStoreProvider"}};

const AsyncNotifierProvider<NodeShortcutsController> nodeShortcutsProvider{
    ProviderOptions{.name = "nodeShortcutsProvider"}};

} // namespace zm::connection
