#pragma once

#include "core/async/task.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "platform/vpn/contract/connect_profile.h"
#include "platform/vpn/contract/line_host.h"
#include "platform/vpn/contract/tunnel_diagnostic.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/contract/vpn_stats.h"
#include "platform/vpn/contract/vpn_status.h"

#include <QString>

#include <optional>

namespace zm::vpn {

// The one contract between the client and whatever brings a tunnel up.
//
// Failures are either thrown by a call (nothing is emitted then) or emitted:
// a VpnFailure on `failures`, then `error` on `status`. Everything that goes
// wrong after `connect` has returned arrives on the streams only.
class VpnEngine {
public:
    virtual ~VpnEngine() = default;

    // Broadcast to the current listeners; a late listener gets no replay.
    virtual Stream<VpnStatus> status() const = 0;
    // One sample a second while a tunnel is confirmed.
    virtual Stream<VpnStats> stats() const = 0;
    // Each failure once, always followed by `error` on `status`.
    virtual Stream<VpnFailure> failures() const = 0;

    // The diagnostic of the last failed attempt; cleared by `prepare` and at
    // the start of `connect`.
    virtual std::optional<TunnelDiagnostic> tunnelDiagnostic() const = 0;
    // True until disposed: a successful `connect` is only the start, and the
    // caller waits for `connected` or a failure.
    virtual bool reportsHandshake() const = 0;
    // True when the caller may arm its watchdog and recover the tunnel.
    virtual bool canRecover() const = 0;
    // True until disposed; latency probing through `probe` is allowed.
    virtual bool supportsLatencyProbe() const = 0;

    // Checks components and administrator rights; false means the failure
    // was already emitted and the caller stops.
    virtual Task<bool> prepare() = 0;
    // The device's WireGuard public key (44 characters of base64) for the VPN
    // identity, creating and storing the key pair on first use.
    virtual Task<QString> publicKey(QString identity) = 0;
    // Starts a tunnel for a WireGuardProfile or an EgressProfile.
    virtual Task<void> connect(ConnectProfilePtr profile) = 0;
    // Tears any tunnel down and always releases the traffic guard.
    virtual Task<void> disconnect() = 0;
    // The user's leak-protection choice, passed at the start of every connect.
    virtual Task<void> applyPolicy(bool leakProtect) = 0;
    // Engages the traffic guard and tears the current tunnel down; true when
    // traffic is held.
    virtual Task<bool> holdTraffic() = 0;
    virtual Task<void> releaseTraffic() = 0;
    // True while the traffic guard holds, whoever engaged it (the caller, or
    // the engine itself when a tunnel failed). Engines without a guard hold
    // nothing.
    virtual bool holdsTraffic() const { return false; }
    // Milliseconds of a TCP connect to host:port, at most 2 s; none on
    // failure or on an invalid host or port.
    virtual Task<std::optional<qint64>> probe(QString host, int port) = 0;
    // One liveness sample of the running tunnel; none when bad.
    virtual Task<std::optional<qint64>> probeTunnel() = 0;
    // Changes when the physical network changes.
    virtual Task<qint64> networkEpoch() = 0;
    // The catalogue's line hosts, so their addresses can be remembered while
    // name lookups still work. Only the Xray engine acts on them.
    virtual void noteLineHosts(LineHosts lineHosts) { (void)lineHosts; }
    // Stops everything and closes the streams; the engine is inert after it.
    virtual void dispose() = 0;
};

} // namespace zm::vpn
