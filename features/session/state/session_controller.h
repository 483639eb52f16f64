#pragma once

#include "core/state/provider_container.h"
#include "core/storage/session.h"
#include "features/auth/data/auth_api.h"
#include "features/session/data/account_summary.h"

#include <optional>

namespace zm {

// The app-wide session state: loading while the stored session is read, the
// signed-in Session, none when signed out, or an error when the store cannot
// be read. Sign-in operations set the state directly; a session loss that
// the API client reports resets the connection state and signs out.
class SessionController final : public AsyncNotifier<std::optional<Session>> {
public:
    Task<std::optional<Session>> build(Ref& ref) override;

    Task<void> registerWithAddress(QString address, QString password);
    Task<void> loginWithPassword(QString address, QString password);
    Task<void> restore(QString accountSecret);
    Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId);
    Task<void> completePasswordReset(QString challengeId, QString newPassword);
    // Never fails.
    Task<void> signOut();

private:
    void sessionLost(const Ref& ref);
    void clearConnectionState(const Ref& ref);
    Task<void> adoptStoredSession();
};

// A hint for the sign-up screen; the program never creates one.
struct InviteHint {};

extern const AsyncNotifierProvider<SessionController> sessionProvider;
extern const Provider<AuthApi> authApiProvider;
extern const AsyncProvider<std::optional<InviteHint>> inviteHintProvider;
// The raw account summary of "/v1/me"; fetched while watched.
extern const AsyncProvider<json::Json> meProvider;
// The account summary read from meProvider's value once per change of it, in
// meProvider's state (loading, reloading, error); watching it keeps
// meProvider watched. Refetch by invalidating meProvider.
extern const ValueProvider<AsyncValue<session::AccountSummary>> accountSummaryProvider;

} // namespace zm
