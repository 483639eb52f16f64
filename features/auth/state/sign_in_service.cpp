/*
 * Carries the screens' sign-in calls to the session or to the authentication API. Sign-ins,
 * registration, device replacement, restore and the end of a reset go through the session's
 * notifier; starting a reset and changing a password go straight to the API. Targets are looked up
 * through m_ref at each call, not stored. Arguments are taken by value, so the coroutine frame
 * owns them across the await.
 */
#include "features/auth/state/sign_in_service.h"

#include "features/session/state/session_controller.h"

namespace zm::auth {
namespace {

class SessionSignIn final : public SignInService {
public:
    explicit SessionSignIn(Ref ref)
        : m_ref(std::move(ref)) {}

    Task<void> loginWithPassword(QString address, QString password) override {
        co_await m_ref.notifier(sessionProvider)->loginWithPassword(address, password);
    }
    Task<void> registerWithAddress(QString address, QString password) override {
        co_await m_ref.notifier(sessionProvider)->registerWithAddress(address, password);
    }
    Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId) override {
        co_await m_ref.notifier(sessionProvider)->replaceDevice(restoreTicket, removeDeviceId);
    }
    Task<void> restore(QString accountSecret) override {
        co_await m_ref.notifier(sessionProvider)->restore(accountSecret);
    }
    Task<ResetChallenge> startPasswordReset(QString address) override {
        // The challenge is only handed back, not kept here; the caller must hold it, since
        // completePasswordReset needs its id.
        co_return co_await m_ref.read(authApiProvider)->startPasswordReset(address);
    }
    Task<void> completePasswordReset(QString challengeId, QString newPassword) override {
        co_await m_ref.notifier(sessionProvider)->completePasswordReset(challengeId, newPassword);
    }
    Task<void> changePassword(QString oldPassword, QString newPassword) override {
        co_await m_ref.read(authApiProvider)->changePassword(oldPassword, newPassword);
    }
    // Only the value is dropped: an exception from the hint still reaches the awaiting caller.
    Task<void> inviteHint() override { (void)co_await m_ref.future(inviteHintProvider); }

private:
    Ref m_ref;
};

} // namespace

const Provider<SignInService> signInServiceProvider{
    [](Ref& ref) -> std::shared_ptr<SignInService> { return std::make_shared<SessionSignIn>(ref); },
    {.name = "signInServiceProvider"}};

} // namespace zm::auth
