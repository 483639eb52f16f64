#pragma once

#include "core/async/task.h"

#include <QString>

#include <optional>

namespace zm {

// Plain, unprotected text preferences of the user.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual Task<std::optional<QString>> getString(QString key) = 0;
    virtual Task<void> setString(QString key, QString value) = 0;
    virtual Task<void> remove(QString key) = 0;
};

} // namespace zm
