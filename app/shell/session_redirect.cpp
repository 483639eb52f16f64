/*
 * Picks the page a navigation must go to from the session state, checked in a fixed order:
 * loading, then error, then sign-in.
 */
#include "app/shell/session_redirect.h"

#include "core/ui/route_path.h"
#include "core/ui/routes.h"

namespace zm::shell {

namespace {
std::optional<QString> to(QLatin1StringView target, QStringView location) {
    if (location == target)
        return std::nullopt;
    return QString(target);
}
} // namespace

std::optional<QString> sessionRedirect(const SessionInputs& session, QStringView location) {
    const QStringView path = ui::pathOf(location);
    if (session.loading)
        return to(routes::kSplash, path);
    if (session.error)
        return to(routes::kSessionUnavailable, path);
    if (path == routes::kSplash)
        return QString(session.signedIn ? routes::kHome : routes::kOnboarding);
    // A prefix test, so deeper onboarding paths count too. The backup path needs its own exception
    // below, or a signed-in user would be sent home from it.
    const bool onboarding = path.startsWith(routes::kOnboarding);
    if (!session.signedIn && !onboarding)
        return QString(routes::kOnboarding);
    if (session.signedIn && onboarding && path != routes::kAccountKeyBackup)
        return QString(routes::kHome);
    return std::nullopt;
}

} // namespace zm::shell
