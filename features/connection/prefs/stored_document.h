#pragma once

#include "core/async/task.h"
#include "core/json/json.h"
#include "core/storage/secure_store.h"

#include <QString>

#include <optional>

namespace zm::connection {

// Where one small document of this device is kept.
template <typename T> class DocumentStorage {
public:
    virtual ~DocumentStorage() = default;
    virtual Task<T> load() = 0;
    virtual Task<void> save(T value) = 0;
};

// The document as JSON text under the secure-store entry `T::kStorageKey`.
// T decodes any text (or none) without failing,
// `static T decode(const std::optional<QString>&)`, and writes itself as
// `json::Json toJson() const`. A damaged entry reads as none, so the defaults
// apply and the next save writes a sound entry; other errors of the secure
// store reach the caller.
template <typename T> class SecureDocumentStorage final : public DocumentStorage<T> {
public:
    explicit SecureDocumentStorage(SecureStore& store)
        : m_store(store)
        , m_key(QString::fromLatin1(T::kStorageKey)) {}

    Task<T> load() override {
        std::optional<QString> text;
        try {
            text = co_await m_store.read(m_key);
        } catch (const DamagedEntryError&) {
            text.reset();
        }
        co_return T::decode(text);
    }
    Task<void> save(T value) override {
        co_await m_store.write(m_key, QString::fromUtf8(json::dump(value.toJson())));
    }

private:
    SecureStore& m_store;
    QString m_key;
};

} // namespace zm::connection
