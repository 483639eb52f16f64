/*
 * Carries out the sign-out steps on the app's providers. The object takes the engine, the API
 * client and the session controller in its first step and keeps them for the later ones.
 * resetConnection must therefore run before any awaited step, since those use the pointers without
 * a test; dropAccountData needs only the ref.
 */
#include "features/account/presentation/account_sign_out.h"

#include "features/account/data/account_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "features/session/state/session_controller.h"

namespace zm::account {
namespace {

class AppSignOut final : public AccountSignOut {
public:
    explicit AppSignOut(Ref ref)
        : m_ref(std::move(ref)) {}

    void resetConnection() override {
        // The engine, the API and the session are read before the reset.
        m_engine = m_ref.read(connection::vpnEngineProvider);
        m_api = m_ref.read(accountApiProvider);
        m_session = m_ref.notifier(sessionProvider);
        m_ref.invalidate(connection::connectionControllerProvider);
    }
    Task<void> disconnectEngine() override { co_await m_engine->disconnect(); }
    Task<void> logoutDevice() override { co_await m_api->logout(); }
    Task<void> signOut() override { co_await m_session->signOut(); }
    void dropAccountData() override {
        m_ref.invalidate(meProvider);
        m_ref.invalidate(devicesProvider);
    }

private:
    Ref m_ref;
    // This and the two pointers below are null until resetConnection has run. Shared ownership
    // keeps their objects alive across the awaits, whatever the reset disposes.
    std::shared_ptr<vpn::VpnEngine> m_engine;
    std::shared_ptr<AccountApi> m_api;
    std::shared_ptr<SessionController> m_session;
};

} // namespace

const Provider<AccountSignOut> accountSignOutProvider{
    [](Ref& ref) -> std::shared_ptr<AccountSignOut> { return std::make_shared<AppSignOut>(ref); },
    {.name = "accountSignOutProvider"}};

} // namespace zm::account
