/*
 * Holds the selected line and probe results as app state and ties the selection to its store. The
 * hydration provider starts listening to the selection, then reads the store in the background;
 * until that read ends, changes are only noted, and afterwards each one is saved. The epoch
 * counter lets forgetSelectedNode() void a read that is still under way.
 */
#include "features/connection/selection/selected_node.h"

#include "core/async/detached.h"
#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"

namespace zm::connection {
namespace {

using Selection = std::optional<QString>;

void saveIgnoringErrors(NodeSelectionStore& store, Selection id) {
    startDetached(store.save(std::move(id)), [](std::exception_ptr) {});
}

// Shared by the listener and restore(). Raising loaded switches the listener from noting changes
// to saving them.
struct RestoreFlags {
    bool loaded = false;
    bool changedBeforeLoad = false;
};

Task<void> restore(Ref ref, std::shared_ptr<NodeSelectionStore> store, int epoch,
                   std::shared_ptr<RestoreFlags> flags) {
    try {
        const Selection stored = co_await store->load();
        // Forgotten meanwhile: this read is void, and so are later saves of this run.
        if (ref.disposed() || ref.read(selectedNodeEpochProvider) != epoch)
            co_return;
        // Raised before the stored value is set, so the listener does not take that change for a
        // choice made during the read.
        flags->loaded = true;
        if (!flags->changedBeforeLoad && stored && !ref.read(selectedNodeProvider)) {
            ref.set(selectedNodeProvider, stored);
            co_return;
        }
        // The user chose before the read ended: that choice wins and is kept.
        if (flags->changedBeforeLoad)
            co_await store->save(ref.read(selectedNodeProvider));
    } catch (...) {
        // A failed read also counts as loaded; otherwise later choices would only be noted and
        // never saved.
        flags->loaded = true;
    }
}

} // namespace

const StateProvider<std::optional<QString>> selectedNodeProvider{[](Ref&) { return Selection(); },
                                                                 {.name = "selectedNodeProvider"}};

const StateProvider<int> selectedNodeEpochProvider{[](Ref&) { return 0; },
                                                   {.name = "selectedNodeEpochProvider"}};

const StateProvider<LatencyMap> latencyProvider{[](Ref&) { return LatencyMap(); },
                                                {.name = "latencyProvider"}};

const StateProvider<ProbeQualityMap> probeQualityProvider{[](Ref&) { return ProbeQualityMap(); },
                                                          {.name = "probeQualityProvider"}};

const Provider<NodeSelectionStore> nodeSelectionStoreProvider{
    [](Ref& ref) {
        auto ids = ref.watch(durableIdStoreProvider);
        return keepingAlive(std::make_unique<NodeSelectionStore>(*ids), ids);
    },
    {.name = "nodeSelectionStoreProvider"}};

const ValueProvider<std::monostate> selectedNodeHydrationProvider{
    [](Ref& ref) {
        const auto store = ref.read(nodeSelectionStoreProvider);
        // Taken before the read starts, so a forget during the read shows up as a different
        // number.
        const int epoch = ref.read(selectedNodeEpochProvider);
        const auto flags = std::make_shared<RestoreFlags>();
        // The listener is in place before the read begins, so a choice made meanwhile is not
        // missed.
        ref.listen(selectedNodeProvider, [store, flags](const Selection&, const Selection& next) {
            if (flags->loaded)
                saveIgnoringErrors(*store, next);
            else
                flags->changedBeforeLoad = true;
        });
        startDetached(restore(ref, store, epoch, flags));
        return std::monostate{};
    },
    {.name = "selectedNodeHydrationProvider"}};

void forgetSelectedNode(const Ref& ref) {
    // The epoch goes up first, so a read that ends later cannot bring the old line back.
    ref.set(selectedNodeEpochProvider, ref.read(selectedNodeEpochProvider) + 1);
    ref.invalidate(selectedNodeProvider);
    // Written directly, because the listener saves nothing while the read is still running.
    saveIgnoringErrors(*ref.read(nodeSelectionStoreProvider), std::nullopt);
}

} // namespace zm::connection
