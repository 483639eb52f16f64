#pragma once

#include <QString>

#include <functional>
#include <list>
#include <utility>

namespace zm::plans {

// Idempotency keys of order creation, one per (quote, pay method). A key made
// for an attempt stays until that attempt succeeds, so a retry after any
// failure carries the same key and the service recognises the repeat. Holds at
// most 32 pairs; the oldest leaves first. Kept in memory only.
class OrderKeyCache {
public:
    static constexpr std::size_t kCapacity = 32;

    explicit OrderKeyCache(std::function<QString()> newKey);

    // The key for this pair, made and remembered when there is none.
    QString keyFor(const QString& quoteId, const QString& payMethod);
    // The pair's order was created: its next attempt gets a new key.
    void succeeded(const QString& quoteId, const QString& payMethod);

    std::size_t size() const { return m_entries.size(); }

private:
    static QString cacheKey(const QString& quoteId, const QString& payMethod);

    std::function<QString()> m_newKey;
    std::list<std::pair<QString, QString>> m_entries; // oldest first
};

} // namespace zm::plans
