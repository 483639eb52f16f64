#pragma once

#include "core/async/guard.h"
#include "core/state/provider_container.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/connection/prefs/stored_changes.h"

namespace zm::connection {

// Loads the connection preferences once per build and writes each change
// one at a time, each written before it is published. Every build (the
// first, and each after an invalidation) starts a new generation: changes
// queued under an older one fail with StateError, and a change already
// writing still writes but no longer publishes.
class ConnectionPreferencesController final : public AsyncNotifier<ConnectionPreferences> {
public:
    ConnectionPreferencesController();

    Task<ConnectionPreferences> build(Ref& ref) override;

    // Complete when the change has been stored; a failed write fails them
    // and leaves the published value as it was.
    Task<void> setProtocol(ProtocolPreference value);
    Task<void> setReduceMotion(bool value);
    Task<void> setAutoConnect(bool value);
    Task<void> setAutoRecover(bool value);
    Task<void> setLeakProtect(bool value);

private:
    Task<void> update(ConnectionPreferences::Changes changes);

    // Its attempt is the generation: each build begins one, its dispose ends it.
    Liveness m_generations;
    StoredChanges<ConnectionPreferences> m_changes;
};

// The storage of the preferences: the secure store.
extern const Provider<ConnectionPreferencesStorage> connectionPreferencesStoreProvider;
// Lives for the whole run.
extern const AsyncNotifierProvider<ConnectionPreferencesController> connectionPreferencesProvider;

// The preferences to act on: the loaded ones (also while a reload holds
// them), or the defaults while they load or when the secure store could not
// be read.
ConnectionPreferences preferencesOrDefaults(const AsyncValue<ConnectionPreferences>& state);
// The same as a provider, for readers that cannot wait.
extern const ValueProvider<ConnectionPreferences> effectiveConnectionPreferencesProvider;
// Waits for a load in progress; the defaults when it failed. Never throws a
// storage error, so a broken secure store does not stop a connect.
Task<ConnectionPreferences> loadedConnectionPreferences(Ref ref);

// `reduceMotion` of the loaded preferences; false while they load or when
// loading failed.
extern const ValueProvider<bool> reduceConnectionMotionProvider;

} // namespace zm::connection
