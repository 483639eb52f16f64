/*
 * Keeps each identifier in the preferences store under its own key.
 */
#include "core/storage/durable_id_store.h"

#include "core/storage/preferences_store.h"

namespace zm {

// Taking the key by value lets the coroutine keep it while suspended.
Task<std::optional<QString>> SharedPrefsDurableIdStore::read(QString key) {
    co_return co_await m_prefs.getString(key);
}

Task<void> SharedPrefsDurableIdStore::write(QString key, std::optional<QString> value) {
    if (value)
        co_await m_prefs.setString(key, *value);
    else
        co_await m_prefs.remove(key);
}

} // namespace zm
