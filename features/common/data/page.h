#pragma once

#include "features/common/data/service_json.h"

#include <optional>
#include <vector>

namespace zm::data {

inline constexpr int kPageSize = 20;

// One page of a paged list of the service.
template <typename T> struct Page {
    std::vector<T> items;
    std::optional<QString> nextCursor; // none: no further page
};

// {"items": [...], "next_cursor": text or none}. Every item goes through
// `parseItem`; one invalid item fails the whole page.
template <typename T, typename ParseItem>
Page<T> parsePage(const Json& data, const QString& message, ParseItem parseItem) {
    const ObjectReader r(data, message);
    Page<T> page;
    const Json& items = r.array("items");
    page.items.reserve(items.size());
    for (const Json& item : items)
        page.items.push_back(parseItem(item));
    page.nextCursor = r.optionalText("next_cursor");
    return page;
}

} // namespace zm::data
