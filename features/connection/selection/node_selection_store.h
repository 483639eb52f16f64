#pragma once

#include "core/async/task.h"

#include <QString>

#include <optional>

namespace zm {
class DurableIdStore;
}

namespace zm::connection {

inline constexpr auto kSelectedNodeKey = "selected_node_id_v1";

// The selected line across restarts, in the durable identifier store.
class NodeSelectionStore {
public:
    explicit NodeSelectionStore(DurableIdStore& ids)
        : m_ids(ids) {}

    // The stored id; a stored text that is no line id counts as none and is
    // left where it is.
    Task<std::optional<QString>> load();
    // None removes the entry; an id that is no line id is ignored.
    Task<void> save(std::optional<QString> id);

private:
    DurableIdStore& m_ids;
};

} // namespace zm::connection
