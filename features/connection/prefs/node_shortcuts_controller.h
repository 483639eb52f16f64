#pragma once

#include "core/state/provider_container.h"
#include "features/connection/prefs/node_shortcuts.h"
#include "features/connection/prefs/stored_changes.h"

namespace zm::connection {

// Loads the favourites and recents once and applies changes one at a time,
// each written before it is published.
class NodeShortcutsController final : public AsyncNotifier<NodeShortcuts> {
public:
    NodeShortcutsController();

    Task<NodeShortcuts> build(Ref& ref) override;

    // Complete when the change has been stored; a failed write fails them
    // and leaves the published value as it was.
    Task<void> toggleFavorite(QString id);
    Task<void> recordRecent(QString id);

private:
    Task<void> update(StoredChanges<NodeShortcuts>::Transform transform);

    StoredChanges<NodeShortcuts> m_changes;
};

// The storage of the favourites and recents: the secure store.
extern const Provider<NodeShortcutsStorage> nodeShortcutsStoreProvider;
// Lives for the whole run.
extern const AsyncNotifierProvider<NodeShortcutsController> nodeShortcutsProvider;

} // namespace zm::connection
