/*
 * Ties the stored connection preferences to the provider container: build loads them, and each
 * setter sends a partial change through one shared queue that saves before publishing. Every build
 * marks a generation, which lets a queued change notice that the state it was made for has been
 * replaced. The providers below supply the storage and offer views that fall back to the defaults,
 * so readers need not handle loading or errors.
 */
#include "features/connection/prefs/connection_preferences_controller.h"

#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"

namespace zm::connection {

// The first function awaits this controller's own provider, so a change requested during the first
// load waits for it instead of starting from the defaults.
ConnectionPreferencesController::ConnectionPreferencesController()
    : m_changes([this] { return ref().future(connectionPreferencesProvider); },
                [this](ConnectionPreferences value) { setData(std::move(value)); },
                QStringLiteral("Preferences page has been disposed")) {}

Task<ConnectionPreferences> ConnectionPreferencesController::build(Ref& ref) {
    const auto storage = ref.watch(connectionPreferencesStoreProvider);
    // The dispose step may run after a change has begun, or after this
    // controller is gone.
    ref.onDispose([this, generation = m_generations.beginAttempt()] {
        // Only the generation this build began may be ended here; a late dispose step must leave a
        // newer one alone.
        if (!generation.stale())
            m_generations.invalidateAttempts();
    });
    co_return co_await storage->load();
}

Task<void> ConnectionPreferencesController::setProtocol(ProtocolPreference value) {
    return update({.protocol = value});
}

Task<void> ConnectionPreferencesController::setReduceMotion(bool value) {
    return update({.reduceMotion = value});
}

Task<void> ConnectionPreferencesController::setAutoConnect(bool value) {
    return update({.autoConnect = value});
}

Task<void> ConnectionPreferencesController::setAutoRecover(bool value) {
    return update({.autoRecover = value});
}

Task<void> ConnectionPreferencesController::setLeakProtect(bool value) {
    return update({.leakProtect = value});
}

// All the setters end here. copyWith runs when the change's turn comes, on the value current by
// then, so setAutoConnect(true) followed at once by setLeakProtect(false) keeps both. The guard is
// taken now, at the call, which ties the change to the present generation.
Task<void> ConnectionPreferencesController::update(ConnectionPreferences::Changes changes) {
    return m_changes.apply(
        ref().read(connectionPreferencesStoreProvider),
        [changes](const ConnectionPreferences& current) { return current.copyWith(changes); },
        [generation = m_generations.guard()] { return !generation.stale(); });
}

const Provider<ConnectionPreferencesStorage> connectionPreferencesStoreProvider{
    [](Ref& ref) -> std::shared_ptr<ConnectionPreferencesStorage> {
        // The storage is built on *secure, so the shared pointer is handed over as well to keep
        // the store alive as long as the storage.
        auto secure = ref.watch(secureStoreProvider);
        return keepingAlive<ConnectionPreferencesStorage>(
            std::make_unique<SecureConnectionPreferencesStorage>(*secure), secure);
    },
    {.name = "connectionPreferencesStoreProvider"}};

const AsyncNotifierProvider<ConnectionPreferencesController> connectionPreferencesProvider{
    ProviderOptions{.name = "connectionPreferencesProvider"}};

ConnectionPreferences preferencesOrDefaults(const AsyncValue<ConnectionPreferences>& state) {
    // Null means there is no value to show, neither a fresh one nor one kept from before; the
    // defaults then leave leak protection on.
    if (const ConnectionPreferences* loaded = state.valueOrNull())
        return *loaded;
    return {};
}

const ValueProvider<ConnectionPreferences> effectiveConnectionPreferencesProvider{
    [](Ref& ref) { return preferencesOrDefaults(ref.watch(connectionPreferencesProvider)); },
    {.name = "effectiveConnectionPreferencesProvider"}};

// Ref is taken by value because the coroutine can outlive the caller's reference while it is
// suspended.
Task<ConnectionPreferences> loadedConnectionPreferences(Ref ref) {
    try {
        // The await has to stand inside the try: returning the task itself would let a failed load
        // escape the catch.
        co_return co_await ref.future(connectionPreferencesProvider);
    } catch (...) {
        co_return ConnectionPreferences();
    }
}

const ValueProvider<bool> reduceConnectionMotionProvider{
    [](Ref& ref) { return ref.watch(effectiveConnectionPreferencesProvider).reduceMotion(); },
    {.name = "reduceConnectionMotionProvider"}};

} // namespace zm::connection
