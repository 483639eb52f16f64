#pragma once

#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "core/storage/session.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <vector>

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
    QMap<QString, int> readsOf; // reads by key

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

// What the secure store holds under "session" for a signed-in account
// (A100001 on device dev-1).
inline QString storedSession() {
    const Session session{QStringLiteral("A100001"),
                          QStringLiteral("dev-1"),
                          QStringLiteral("access"),
                          QStringLiteral("refresh"),
                          {}};
    return QString::fromUtf8(json::dump(session.toJson()));
}

// A secure store whose reads of one key wait until the test answers them
// (other keys read as absent); writes are dropped, removals recorded.
class GatedSecureStore final : public SecureStore {
public:
    explicit GatedSecureStore(QString gatedKey = QStringLiteral("session"))
        : m_key(std::move(gatedKey)) {}

    Task<std::optional<QString>> read(QString key) override {
        if (key != m_key)
            co_return std::nullopt;
        ++reads;
        Completion<std::optional<QString>> answer;
        m_pending.push_back(answer);
        co_return co_await answer.wait();
    }
    Task<void> write(QString, QString) override { co_return; }
    Task<void> remove(QString key) override {
        removed.push_back(key);
        co_return;
    }

    void answer(std::optional<QString> value) {
        for (auto& read : std::exchange(m_pending, {}))
            read.setValue(value);
    }
    void fail() {
        for (auto& read : std::exchange(m_pending, {}))
            read.setError(
                std::make_exception_ptr(StateError(QStringLiteral("injected secure store failure"))));
    }
    bool waiting() const { return !m_pending.empty(); }

    int reads = 0;
    QStringList removed;

private:
    QString m_key;
    std::vector<Completion<std::optional<QString>>> m_pending;
};

} // namespace zm::test
