#pragma once

#include "core/state/provider_container.h"
#include "features/connection/selection/node_selection_store.h"
#include "features/connection/selection/probing.h"

#include <QString>

#include <optional>
#include <variant>

namespace zm::connection {

// The line the user picked, or none for automatic choice. Alive for the
// whole run, like every provider here.
extern const StateProvider<std::optional<QString>> selectedNodeProvider;
// Raised by every forget, so a restore still reading drops what it read.
extern const StateProvider<int> selectedNodeEpochProvider;
// The lines screen's probe results; replaced whole, never edited.
extern const StateProvider<LatencyMap> latencyProvider;
extern const StateProvider<ProbeQualityMap> probeQualityProvider;

extern const Provider<NodeSelectionStore> nodeSelectionStoreProvider;

// Watching it (the root view does) restores the stored selection once,
// unless a line is picked first, and from then on saves every change of the
// selection. Store errors are ignored: the selection in memory stays.
extern const ValueProvider<std::monostate> selectedNodeHydrationProvider;

// Back to automatic choice, also in the store; a restore still reading is
// discarded. Called on sign-out and session loss; store errors are ignored.
void forgetSelectedNode(const Ref& ref);

} // namespace zm::connection
