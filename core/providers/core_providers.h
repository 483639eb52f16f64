#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/security/device_key.h"
#include "core/security/secure_random.h"
#include "core/state/provider_container.h"
#include "core/storage/durable_id_store.h"
#include "core/storage/env.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"
#include "core/storage/session_store.h"

namespace zm {

// The platform seams; tests override them with fakes.
extern const Provider<Env> envProvider;
extern const Provider<Clock> clockProvider;
extern const Provider<SecureRandom> secureRandomProvider;
extern const Provider<SecureStore> secureStoreProvider;
extern const Provider<PreferencesStore> preferencesStoreProvider;

// The core objects, created on first use and kept for the container's life.
extern const Provider<DurableIdStore> durableIdStoreProvider;
extern const Provider<SessionStore> sessionStoreProvider;
extern const Provider<DeviceKey> deviceKeyProvider;

// Completes once the app's first frame is on screen: start-up work that
// would compete with drawing it waits for it. The app's shell overrides it;
// without one it is complete from the start.
extern const ValueProvider<Completion<>> appShownProvider;

} // namespace zm
