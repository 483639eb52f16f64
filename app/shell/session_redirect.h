#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zm::shell {

// What the redirect knows of the session value.
struct SessionInputs {
    // Loading, also while reloading over an earlier value or error.
    bool loading = false;
    bool error = false;
    bool signedIn = false;
};

// Where a navigation to `location` goes instead, or none to stay: the splash
// while the session loads, the session-unavailable page on a storage error,
// the onboarding paths when signed out, and away from them when signed in
// (except the backup path).
std::optional<QString> sessionRedirect(const SessionInputs& session, QStringView location);

} // namespace zm::shell
