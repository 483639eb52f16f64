/*
 * Defines the two providers; each factory ignores its Ref and builds the system implementation, so
 * neither depends on another provider.
 */
#include "core/ui/ui_providers.h"

namespace zm::ui {

const Provider<Clipboard> clipboardProvider{[](Ref&) { return std::make_shared<SystemClipboard>(); },
                                            {.name = "clipboardProvider"}};

const Provider<AppLifecycle> appLifecycleProvider{
    [](Ref&) -> std::shared_ptr<AppLifecycle> { return std::make_shared<SystemAppLifecycle>(); },
    {.name = "appLifecycleProvider"}};

} // namespace zm::ui
