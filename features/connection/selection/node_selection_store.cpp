/*
 * Reads and writes one selected id under a fixed key, with the same isStorableLineId check in both
 * directions, so a text that fails it is neither handed out nor written.
 */
#include "features/connection/selection/node_selection_store.h"

#include "core/storage/durable_id_store.h"
#include "features/connection/prefs/line_id.h"

namespace zm::connection {

Task<std::optional<QString>> NodeSelectionStore::load() {
    const auto stored = co_await m_ids.read(QString::fromLatin1(kSelectedNodeKey));
    if (stored && isStorableLineId(*stored))
        co_return stored;
    co_return std::nullopt;
}

Task<void> NodeSelectionStore::save(std::optional<QString> id) {
    if (id && !isStorableLineId(*id))
        co_return;
    co_await m_ids.write(QString::fromLatin1(kSelectedNodeKey), std::move(id));
}

} // namespace zm::connection
