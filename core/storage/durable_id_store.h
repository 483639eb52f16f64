#pragma once

#include "core/async/task.h"

#include <QString>

#include <optional>

namespace zm {

class PreferencesStore;

// Identifiers that must survive a sign-out ("device_uid",
// "trial_install_id_v1", "selected_node_id_v1").
class DurableIdStore {
public:
    virtual ~DurableIdStore() = default;
    virtual Task<std::optional<QString>> read(QString key) = 0;
    // Writing nullopt removes the key.
    virtual Task<void> write(QString key, std::optional<QString> value) = 0;
};

class SharedPrefsDurableIdStore final : public DurableIdStore {
public:
    explicit SharedPrefsDurableIdStore(PreferencesStore& prefs)
        : m_prefs(prefs) {}
    Task<std::optional<QString>> read(QString key) override;
    Task<void> write(QString key, std::optional<QString> value) override;

private:
    PreferencesStore& m_prefs;
};

} // namespace zm
