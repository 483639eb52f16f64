/*
 * Holds the favourites and recents as an immutable value: each change returns a new object, or an
 * equal copy when there is nothing to do. Both changes refuse ids that isStorableLineId rejects,
 * and decode applies the same test, so a saved document reads back unless it was damaged. decode
 * takes a document whole or not at all.
 */
#include "features/connection/prefs/node_shortcuts.h"

#include "features/connection/prefs/line_id.h"

#include <QSet>

#include <string>

namespace zm::connection {
namespace {

// A list of valid ids, none twice, at most `limit` long; nullopt otherwise.
std::optional<QStringList> idList(const json::Json& document, const char* key, int limit) {
    const auto member = document.find(key);
    // A list over the limit is refused, not shortened: six recents make the document invalid.
    if (member == document.end() || !member->is_array() || member->size() > static_cast<std::size_t>(limit))
        return std::nullopt;
    QStringList ids;
    QSet<QString> seen;
    for (const auto& entry : *member) {
        if (!entry.is_string())
            return std::nullopt;
        const QString id = json::toQString(entry.get<std::string>());
        // One bad or repeated id refuses the list, and decode then drops the other list too.
        if (!isStorableLineId(id) || seen.contains(id))
            return std::nullopt;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

json::Json toArray(const QStringList& ids) {
    json::Json list = json::Json::array();
    for (const QString& id : ids)
        list.push_back(json::toStd(id));
    return list;
}

} // namespace

NodeShortcuts NodeShortcuts::toggleFavorite(const QString& id) const {
    if (!isStorableLineId(id))
        return *this;
    QStringList favorites = m_favorites;
    // Removal comes before the limit test, so a full list of 50 can still shrink. Removing one
    // entry is enough because no id occurs twice.
    if (favorites.removeOne(id))
        return NodeShortcuts(std::move(favorites), m_recents);
    if (favorites.size() >= kMaxFavorites)
        return *this;
    favorites.append(id);
    return NodeShortcuts(std::move(favorites), m_recents);
}

NodeShortcuts NodeShortcuts::recordRecent(const QString& id) const {
    if (!isStorableLineId(id))
        return *this;
    // Starting with the id and skipping its old place moves it without a duplicate: recording c on
    // a, b, c, d, e gives c, a, b, d, e, while recording f gives f, a, b, c, d.
    QStringList recents{id};
    for (const QString& old : m_recents)
        if (old != id && recents.size() < kMaxRecents)
            recents.append(old);
    return NodeShortcuts(m_favorites, std::move(recents));
}

NodeShortcuts NodeShortcuts::decode(const std::optional<QString>& text) {
    // Full lists fit easily: 55 ids of 40 characters, with quotes and commas, take about 2,365.
    if (!text || text->size() > kMaxDocumentLength)
        return {};
    const auto document = json::tryParse(text->toUtf8());
    if (!document || !document->is_object())
        return {};
    const auto version = document->find("version");
    // Any number kind counts: 1.0 is version 1 too.
    if (version == document->end() || !json::isNumber(*version) || *version != 1)
        return {};
    auto favorites = idList(*document, "favorites", kMaxFavorites);
    auto recents = idList(*document, "recents", kMaxRecents);
    if (!favorites || !recents)
        return {};
    return NodeShortcuts(std::move(*favorites), std::move(*recents));
}

json::Json NodeShortcuts::toJson() const {
    json::Json document = json::Json::object();
    document["version"] = 1;
    document["favorites"] = toArray(m_favorites);
    document["recents"] = toArray(m_recents);
    return document;
}

} // namespace zm::connection
