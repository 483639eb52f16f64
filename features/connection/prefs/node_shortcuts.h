#pragma once

#include "core/json/json.h"
#include "features/connection/prefs/stored_document.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zm::connection {

// The user's favourite lines (in the order added, at most 50) and the lines
// last connected (newest first, at most 5); no id twice in either list.
// Kept on this device only and not tied to the account.
class NodeShortcuts {
public:
    static constexpr int kMaxFavorites = 50;
    static constexpr int kMaxRecents = 5;
    static constexpr int kMaxDocumentLength = 8192;
    static constexpr auto kStorageKey = "node_shortcuts_v1";

    NodeShortcuts() = default;

    const QStringList& favorites() const { return m_favorites; }
    const QStringList& recents() const { return m_recents; }

    // Adds the id at the end, or removes it when present. An invalid id, or
    // a new one beyond the limit, changes nothing.
    NodeShortcuts toggleFavorite(const QString& id) const;
    // Moves the id to the front of the recents, keeping the newest five.
    NodeShortcuts recordRecent(const QString& id) const;

    // Never fails: anything it does not accept is the empty value.
    static NodeShortcuts decode(const std::optional<QString>& text);
    // {"version": 1, "favorites": [...], "recents": [...]}
    json::Json toJson() const;

    bool operator==(const NodeShortcuts&) const = default;

private:
    NodeShortcuts(QStringList favorites, QStringList recents)
        : m_favorites(std::move(favorites))
        , m_recents(std::move(recents)) {}

    QStringList m_favorites;
    QStringList m_recents;
};

using NodeShortcutsStorage = DocumentStorage<NodeShortcuts>;
using SecureNodeShortcutsStorage = SecureDocumentStorage<NodeShortcuts>;

} // namespace zm::connection
