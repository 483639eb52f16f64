/*
 * Turns window messages into calls on two interfaces, so the choice of step stays apart from
 * Win32. The host handler runs first, and its empty result tells the caller to continue with the
 * base handler.
 */
#include "runner/rules/messages.h"

namespace zm::runner {

std::intptr_t handleWindowMessage(WindowActions& window, const Message& message) {
    switch (message.id) {
    case kWmDestroy:
        window.forgetHandleAndDestroy();
        if (window.quitOnDestroy())
            window.postQuit();
        return 0;
    case kWmSize:
        window.fitChildToClientArea();
        return 0;
    case kWmActivate:
        window.focusChild();
        return 0;
    case kWmDpiChanged:
        window.moveToSuggestedRect(message.lparam);
        return 0;
    case kWmDwmColorizationColorChanged:
        window.applyTitleBarTheme();
        return 0;
    default:
        return window.defaultProcedure(message);
    }
}

std::optional<std::intptr_t> handleHostWindowMessage(HostWindowActions& window, const Message& message) {
    if (const auto handled = window.offerToView(message))
        return handled;
    // Only reacts to the message without claiming it, so the base handling still sees a font
    // change.
    if (message.id == kWmFontChange)
        window.reloadSystemFonts();
    return std::nullopt;
}

} // namespace zm::runner
