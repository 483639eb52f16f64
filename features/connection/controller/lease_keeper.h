#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/storage/session.h"
#include "platform/vpn/contract/tunnel_diagnostic.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zm::connection {

class ConnectionApi;

// What the service must hear about this device's connects: the leased line
// it must get back, and the reports of failed connects. Each goes out under
// the login it belongs to, never under another one.
class LeaseKeeper {
public:
    static constexpr Millis kReleaseWait = std::chrono::seconds(15);

    // Read at the moment of each call.
    struct Neighbours {
        std::function<std::shared_ptr<ConnectionApi>()> api;
        std::function<std::shared_ptr<Clock>()> clock;
        std::function<std::optional<Session>()> signedIn;
        // The engine's diagnostic of its last tunnel.
        std::function<std::optional<vpn::TunnelDiagnostic>()> tunnelDiagnostic;
    };

    explicit LeaseKeeper(Neighbours neighbours);

    bool holding() const { return m_lease.has_value(); }
    // The line `session` leased; replaces a lease recorded before.
    void record(const QString& lineId, const Session& session);
    // A lease request is sent, or its answer (or error) is in.
    void requestSent() { ++m_requests; }
    void requestSettled() { --m_requests; }
    // The service leased `lineId` for an attempt given up meanwhile. The
    // service's release returns the device's lease whatever line it is, so
    // a lease recorded or asked for since, a newer attempt's, covers it and
    // is left alone; otherwise it is returned at once.
    Task<void> returnStray(const QString& lineId, const Session& session);
    // Returns the recorded lease, if any, and forgets it whether or not the
    // service confirms.
    Task<void> release();
    // The same, without waiting for the service.
    void releaseDetached();
    // Returns a lease before a line that needs none is opened.
    Task<void> leave();
    // Reports a failed connect with `diagnostic` (the engine's own when
    // none), under the attempt's login.
    void report(std::exception_ptr error, const std::optional<vpn::TunnelDiagnostic>& diagnostic,
                const std::optional<Session>& attemptSession);

private:
    struct Lease {
        QString lineId;
        Session session; // the login that leased the line
    };

    Neighbours m_neighbours;
    std::optional<Lease> m_lease;
    int m_requests = 0;
};

} // namespace zm::connection
