#pragma once

#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/clipboard.h"

namespace zm::ui {

// The user-interface seams; tests override them with the fakes of
// tests/support.
extern const Provider<Clipboard> clipboardProvider;
extern const Provider<AppLifecycle> appLifecycleProvider;

} // namespace zm::ui
