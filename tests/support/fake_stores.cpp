/*
 * Backs both stores with maps a test can fill and inspect directly. Each operation checks the
 * injected failures before it touches its map, so a failed write or removal leaves the stored
 * value as it was. An absent key reads as nullopt, which is distinct from a stored empty string.
 */
#include "tests/support/fake_stores.h"

namespace zm::test {

Task<std::optional<QString>> FakeSecureStore::read(QString key) {
    // Counted before the failure check, so failed attempts are included; write does the same.
    ++reads;
    ++readsOf[key];
    if (failReads || failingKeys.contains(key))
        throw StorageError("injected secure store read failure");
    if (auto it = entries.constFind(key); it != entries.cend())
        co_return QString(*it); // a copy: QCoro moves from lvalues it returns
    co_return std::nullopt;
}

Task<void> FakeSecureStore::write(QString key, QString value) {
    ++writes;
    if (failWrites || failingKeys.contains(key))
        throw StorageError("injected secure store write failure");
    entries.insert(key, value);
    co_return;
}

// Obeys failWrites and failingKeys like write, but does not add to the writes counter.
Task<void> FakeSecureStore::remove(QString key) {
    if (failWrites || failingKeys.contains(key))
        throw StorageError("injected secure store delete failure");
    entries.remove(key);
    co_return;
}

Task<std::optional<QString>> FakePreferencesStore::getString(QString key) {
    if (failReads)
        throw StorageError("injected preferences read failure");
    if (auto it = values.constFind(key); it != values.cend())
        co_return QString(*it); // a copy: QCoro moves from lvalues it returns
    co_return std::nullopt;
}

Task<void> FakePreferencesStore::setString(QString key, QString value) {
    if (failWrites)
        throw StorageError("injected preferences write failure");
    values.insert(key, value);
    co_return;
}

Task<void> FakePreferencesStore::remove(QString key) {
    if (failWrites)
        throw StorageError("injected preferences write failure");
    values.remove(key);
    co_return;
}

} // namespace zm::test
