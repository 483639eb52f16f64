/*
 * Keeps the pairs in a list by age and searches it from the front. A lookup does not move its
 * entry, so eviction follows creation, not last use.
 */
#include "features/plans/data/order_key_cache.h"

#include <algorithm>

namespace zm::plans {

OrderKeyCache::OrderKeyCache(std::function<QString()> newKey)
    : m_newKey(std::move(newKey)) {}

// The line feed keeps the parts apart: without it "ab" + "c" and "a" + "bc" would share a key.
QString OrderKeyCache::cacheKey(const QString& quoteId, const QString& payMethod) {
    return quoteId + QLatin1Char('\n') + payMethod;
}

QString OrderKeyCache::keyFor(const QString& quoteId, const QString& payMethod) {
    const QString key = cacheKey(quoteId, payMethod);
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (found != m_entries.end())
        return found->second;
    // Room is made before the insert: the 33rd pair pushes out the first, which gets a new key if
    // asked for again.
    if (m_entries.size() >= kCapacity)
        m_entries.pop_front();
    m_entries.emplace_back(key, m_newKey());
    return m_entries.back().second;
}

// Does nothing when the pair has already been evicted.
void OrderKeyCache::succeeded(const QString& quoteId, const QString& payMethod) {
    const QString key = cacheKey(quoteId, payMethod);
    m_entries.remove_if([&](const auto& e) { return e.first == key; });
}

} // namespace zm::plans
