#pragma once

#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"

#include <QMap>
#include <QSet>

namespace zm::test {

// In-memory secure store with injectable failures.
class FakeSecureStore final : public SecureStore {
public:
    QMap<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
    QSet<QString> failingKeys; // reads and writes of these keys fail
    int reads = 0;
    int writes = 0;

    Task<std::optional<QString>> read(QString key) override;
    Task<void> write(QString key, QString value) override;
    Task<void> remove(QString key) override;
};

// In-memory preferences with injectable failures.
class FakePreferencesStore final : public PreferencesStore {
public:
    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;

    Task<std::optional<QString>> getString(QString key) override;
    Task<void> setString(QString key, QString value) override;
    Task<void> remove(QString key) override;
};

} // namespace zm::test
