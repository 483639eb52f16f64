#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "features/common/data/page.h"

#include <QSet>

#include <functional>
#include <utility>

namespace zm::data {

// A list of the service read page by page: each page appended once, entries
// whose id is already shown dropped (the first occurrence wins). A reset
// starts over from the first page and supersedes a load in flight: the older
// answer, value or failure, is dropped. A failed page keeps what is shown.
template <typename T> class PagedLoader {
public:
    // The loader may go away while a fetch runs: a fetch should call an API
    // object's coroutine, not be a coroutine lambda that reads its captures
    // after an await.
    using Fetch = std::function<Task<Page<T>>(std::optional<QString> cursor)>;
    using IdOf = std::function<QString(const T&)>;

    // `changed` runs after every change of what the loader shows.
    PagedLoader(Fetch fetch, IdOf idOf, std::function<void()> changed)
        : m_fetch(std::move(fetch))
        , m_idOf(std::move(idOf))
        , m_changed(std::move(changed)) {}

    const std::vector<T>& items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    // A further page exists (no page loaded yet counts as none).
    bool hasMore() const { return m_cursor.has_value(); }

    // Loads the next page, or the first one with `reset`. Without reset it
    // does nothing while a load runs. Ends when the answer has been applied
    // or dropped; never throws.
    Task<void> load(bool reset) {
        if (m_loading && !reset)
            co_return;
        const auto guard = reset ? m_liveness.beginAttempt() : m_liveness.guard();
        m_loading = true;
        m_failed = false;
        if (reset) {
            m_items.clear();
            m_cursor.reset();
        }
        m_changed();
        std::optional<Page<T>> page;
        try {
            page.emplace(co_await m_fetch(m_cursor));
        } catch (...) {
        }
        if (guard.stale())
            co_return;
        m_loading = false;
        if (page)
            append(std::move(*page));
        else
            m_failed = true;
        m_changed();
    }

private:
    void append(Page<T> page) {
        QSet<QString> shown;
        for (const T& item : m_items)
            shown.insert(m_idOf(item));
        for (T& item : page.items) {
            const QString id = m_idOf(item);
            if (shown.contains(id))
                continue;
            shown.insert(id);
            m_items.push_back(std::move(item));
        }
        m_cursor = std::move(page.nextCursor);
    }

    Fetch m_fetch;
    IdOf m_idOf;
    std::function<void()> m_changed;
    std::vector<T> m_items;
    std::optional<QString> m_cursor;
    bool m_loading = false;
    bool m_failed = false;
    Liveness m_liveness;
};

} // namespace zm::data
