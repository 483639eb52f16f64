/*
 * Defines how a container builds the core objects. The lower providers give the environment,
 * clock, random source and stores; the id store, session store and device key fetch those through
 * ref.watch. Objects made from references to others pass through keepingAlive, whose deleter holds
 * the shared pointers of what they refer to.
 */
#include "core/providers/core_providers.h"

#include "core/providers/keep_alive.h"
#include "core/security/software_device_key.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/json_preferences_store.h"

namespace zm {

namespace {
// The empty deleter leaves the object to its real owner, so it must outlive each copy of the
// pointer.
template <typename T> std::shared_ptr<T> unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}
} // namespace

const Provider<Env> envProvider{[](Ref&) -> std::shared_ptr<Env> { return std::make_shared<ProcessEnv>(); },
                                {.name = "envProvider"}};

const Provider<Clock> clockProvider{[](Ref&) { return unowned(systemClock()); }, {.name = "clockProvider"}};

const ValueProvider<Completion<>> appShownProvider{[](Ref&) { return Completion<>::done(); },
                                                   {.name = "appShownProvider"}};

const Provider<SecureRandom> secureRandomProvider{[](Ref&) { return unowned(systemRandom()); },
                                                  {.name = "secureRandomProvider"}};

const Provider<SecureStore> secureStoreProvider{[](Ref&) -> std::shared_ptr<SecureStore> {
                                                    return std::make_shared<FileSecureStore>(
                                                        FileSecureStore::defaultFolder());
                                                },
                                                {.name = "secureStoreProvider"}};

const Provider<PreferencesStore> preferencesStoreProvider{[](Ref&) -> std::shared_ptr<PreferencesStore> {
                                                              return std::make_shared<JsonPreferencesStore>(
                                                                  JsonPreferencesStore::defaultPath());
                                                          },
                                                          {.name = "preferencesStoreProvider"}};

const Provider<DurableIdStore> durableIdStoreProvider{
    [](Ref& ref) -> std::shared_ptr<DurableIdStore> {
        auto prefs = ref.watch(preferencesStoreProvider);
        // The store gets only `*prefs`, which doesn't own anything; handing over `prefs` as well
        // keeps the preferences in memory as long as the store.
        return keepingAlive<DurableIdStore>(std::make_unique<SharedPrefsDurableIdStore>(*prefs), prefs);
    },
    {.name = "durableIdStoreProvider"}};

const Provider<SessionStore> sessionStoreProvider{
    [](Ref& ref) {
        auto secure = ref.watch(secureStoreProvider);
        auto ids = ref.watch(durableIdStoreProvider);
        // Holding `ids` also holds the preferences behind it, as that pointer's own deleter keeps
        // them.
        return keepingAlive(std::make_unique<SessionStore>(*secure, *ids), secure, ids);
    },
    {.name = "sessionStoreProvider"}};

const Provider<DeviceKey> deviceKeyProvider{
    [](Ref& ref) -> std::shared_ptr<DeviceKey> {
        auto secure = ref.watch(secureStoreProvider);
        auto random = ref.watch(secureRandomProvider);
        // Naming DeviceKey makes the result a pointer to the interface; the deleter then deletes
        // through its virtual destructor.
        return keepingAlive<DeviceKey>(std::make_unique<SoftwareDeviceKey>(*secure, *random), secure, random);
    },
    {.name = "deviceKeyProvider"}};

} // namespace zm
