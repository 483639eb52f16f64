#pragma once

#include "core/async/task.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zm {

// Text values by key, protected by the operating system. Errors of the
// underlying store are thrown to the caller.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual Task<std::optional<QString>> read(QString key) = 0;
    virtual Task<void> write(QString key, QString value) = 0;
    virtual Task<void> remove(QString key) = 0;
};

// Thrown by stores when the medium refuses a read or a write.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry that is there but cannot be a document of ours (too large, or
// not in the store's own form): what it held is lost, and writing the entry
// again replaces it.
class DamagedEntryError : public StorageError {
public:
    DamagedEntryError()
        : StorageError("secure store entry damaged") {}
};

} // namespace zm
