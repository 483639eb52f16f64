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

} // namespace zm
