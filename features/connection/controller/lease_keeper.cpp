/*
 * Keeps the one lease this device must give back and sends the service its return and the reports
 * of failed connects. Each way of returning a lease ends in release, which empties the slot before
 * it waits for the service. A lease, or a report that names its session, is dropped when another
 * login is signed in by then. Failures of these calls never reach the connect that caused them.
 */
#include "features/connection/controller/lease_keeper.h"

#include "core/async/deadline.h"
#include "core/async/detached.h"
#include "features/connection/controller/attempt.h"
#include "features/connection/controller/connect_failures.h"
#include "features/connection/data/connection_api.h"
#include "features/connection/data/session_guard.h"
#include "platform/vpn/contract/redact_tunnel_text.h"

namespace zm::connection {

LeaseKeeper::LeaseKeeper(Neighbours neighbours)
    : m_neighbours(std::move(neighbours)) {}

void LeaseKeeper::record(const QString& lineId, const Session& session) {
    m_lease = Lease{lineId, session};
}

Task<void> LeaseKeeper::release() {
    // Taken out before the first wait: a second release started meanwhile finds nothing to return,
    // and a lease recorded meanwhile is not wiped when this one ends.
    const auto lease = std::exchange(m_lease, std::nullopt);
    if (!lease || !sameLogin(m_neighbours.signedIn(), lease->session))
        co_return;
    const auto connectApi = m_neighbours.api();
    const auto clock = m_neighbours.clock();
    if (!connectApi || !clock)
        co_return;
    try {
        auto release = connectApi->releaseQuentaVPN(lease->session);
        co_await withDeadline(*clock, kReleaseWait, std::move(release));
    } catch (...) {
        // Forgotten locally whether or not the service confirms.
    }
}

Task<void> LeaseKeeper::returnStray(const QString& lineId, const Session& session) {
    if (m_lease || m_requests > 0)
        co_return;
    record(lineId, session);
    co_await release();
}

void LeaseKeeper::releaseDetached() {
    startDetached(release(), QStringLiteral("lease release"));
}

Task<void> LeaseKeeper::leave() {
    if (m_lease)
        co_await release();
}

void LeaseKeeper::report(std::exception_ptr error, const std::optional<vpn::TunnelDiagnostic>& diagnostic,
                         const std::optional<Session>& attemptSession) {
    if (isAborted(error))
        return;
    const auto signedIn = m_neighbours.signedIn();
    if (!signedIn)
        return;
    // A report without a session of its own passes this check and goes out under the login signed
    // in now.
    if (attemptSession && !sameLogin(signedIn, attemptSession))
        return;
    const auto fields = failureReport(error, diagnostic ? diagnostic : m_neighbours.tunnelDiagnostic());
    const auto connectApi = m_neighbours.api();
    if (!fields || !connectApi)
        return;
    const Session session = attemptSession.value_or(*signedIn);
    // The empty handler swallows a failed report, as nothing waits for it.
    startDetached(connectApi->reportTunnelDiagnostic(
                      session, fields->errorCode, vpn::redactTunnelText(fields->errorText),
                      vpn::redactTunnelText(fields->serviceState), vpn::redactTunnelText(fields->logSummary),
                      fields->stage),
                  [](std::exception_ptr) {});
}

} // namespace zm::connection
