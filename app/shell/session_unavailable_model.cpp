/*
 * Sends the page's two actions to sessionProvider: retry invalidates it, and signOut launches the
 * sign-out of its notifier.
 */
#include "app/shell/session_unavailable_model.h"

#include "features/session/state/session_controller.h"

namespace zm::shell {

void SessionUnavailableModel::retry() {
    (void)container().invalidate(sessionProvider);
}

void SessionUnavailableModel::signOut() {
    launch(container().notifier(sessionProvider)->signOut(), QStringLiteral("sign out"));
}

} // namespace zm::shell

#include "moc_session_unavailable_model.cpp"
