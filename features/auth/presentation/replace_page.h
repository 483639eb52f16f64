#pragma once

#include "core/ui/navigator.h"

namespace zm::auth {

// Puts a page in the place of the current one, so back still leads where it
// led before (from sign-in to registration and back). The only page of the
// stack is replaced as a whole.
inline void replacePage(ui::Navigator& navigator, const QString& location, const QVariant& extra = {}) {
    if (!navigator.canPop()) {
        navigator.go(location, extra);
        return;
    }
    navigator.pop();
    (void)navigator.push(location, extra);
}

} // namespace zm::auth
