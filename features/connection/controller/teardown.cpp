// Ending a tunnel: the user's disconnect and the dispose step of a reset.

#include "core/async/detached.h"
#include "features/connection/controller/attempt.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/controller/connection_providers.h"

namespace zm::connection {

using vpn::VpnStatus;

Task<void> ConnectionController::userRelease() {
    if (m_status == VpnStatus::disconnecting)
        co_return;
    const auto guard = raiseAttempt();
    m_watchdog.userActed();
    m_watchdog.suppress();
    leaveLive();
    setStatus(VpnStatus::disconnecting);
    m_neighbours.setTrafficHeld(false);
    wakeSuperseded();

    const auto engine = m_neighbours.engine();
    bool failed = false;
    try {
        co_await engine->releaseTraffic();
        co_await engine->disconnect();
    } catch (...) {
        failed = true;
    }
    if (!guard.alive())
        co_return;
    m_leases.releaseDetached();
    if (disposed() || guard.stale())
        co_return;
    if (failed) {
        setStatus(VpnStatus::error);
        m_neighbours.setFailure(controller_failure::disconnectFailed());
        co_return;
    }
    setStatus(VpnStatus::disconnected);
    m_neighbours.setNotice(std::nullopt);
}

void ConnectionController::disposeBuild() {
    const bool tunnelWasActive = tunnelActive();
    setPhase(Phase::disposed);
    m_watchdog.dropRecovery();
    raiseAttempt();
    m_watchdog.suppress();
    m_statusSubscription.cancel();
    m_failureSubscription.cancel();
    wakeSuperseded();
    // A recorded lease is returned whether or not a tunnel is up.
    if (m_leases.holding())
        m_leases.releaseDetached();
    const auto engine = m_neighbours.engine();
    // A reset is a sign-out or a session loss: a hold that outlived it would
    // block the machine with nothing on screen to release it.
    if (engine->holdsTraffic())
        startDetached(
            [](std::shared_ptr<vpn::VpnEngine> held) -> Task<void> {
                co_await held->releaseTraffic();
            }(engine),
            [](std::exception_ptr) {});
    try {
        m_neighbours.ref().set(trafficHeldProvider, false);
    } catch (...) {
        // The container is going: nothing reads the flag any more.
    }
    if (tunnelWasActive)
        startDetached(
            [](std::shared_ptr<vpn::VpnEngine> up) -> Task<void> { co_await up->disconnect(); }(engine),
            [](std::exception_ptr) {});
}

} // namespace zm::connection
