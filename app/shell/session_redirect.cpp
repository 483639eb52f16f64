#include "app/shell/session_redirect.h"

#include "core/ui/route_path.h"

namespace zm::shell {

namespace {
std::optional<QString> to(QStringView target, QStringView location) {
    if (location == target)
        return std::nullopt;
    return target.toString();
}
} // namespace

std::optional<QString> sessionRedirect(const SessionInputs& session, QStringView location) {
    const QStringView path = ui::pathOf(location);
    if (session.loading)
        return to(u"/", path);
    if (session.error)
        return to(u"/session-unavailable", path);
    if (path == u"/")
        return session.signedIn ? QStringLiteral("/home") : QStringLiteral("/onboarding");
    const bool onboarding = path.startsWith(u"/onboarding");
    if (!session.signedIn && !onboarding)
        return QStringLiteral("/onboarding");
    if (session.signedIn && onboarding && path != u"/onboarding/backup")
        return QStringLiteral("/home");
    return std::nullopt;
}

} // namespace zm::shell
