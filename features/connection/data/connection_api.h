#pragma once

#include "core/async/clock.h"
#include "core/state/provider.h"
#include "core/storage/session.h"
#include "features/common/data/api_calls.h"
#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/wireguard_profile.h"

#include <memory>

namespace zm::connection {

// Account number ":" device id: names the device's WireGuard key pair and is
// checked by every profile parser.
QString vpnIdentity(const Session& session);

// The idempotency key of a WireGuard key upload: the same device and key
// always give the same key, so the service recognises a repeated upload.
QString wireGuardKeyUploadKey(const QString& identity, const QString& publicKey);

// The service's connect endpoints. Every call is signed and belongs to the
// given session (a call for a login that is no longer stored is refused by
// the API client); profiles come only through the strict parsers.
class ConnectionApi {
public:
    static constexpr Millis kLeaseTimeout{45'000};
    static constexpr Millis kDiagnosticsTimeout{8'000};

    ConnectionApi(data::ApiSource api, std::shared_ptr<const Clock> clock)
        : m_api(std::move(api))
        , m_clock(std::move(clock)) {}

    // PUT "/v1/devices/current/wg-key". An invalid identity or key raises
    // FormatError("VPN 设备公钥无效") and sends nothing.
    Task<void> uploadPublicKey(Session session, QString publicKey);
    // The profile of an own node for the device's key `publicKey`.
    Task<std::shared_ptr<const vpn::WireGuardProfile>> profile(Session session, QString nodeId,
                                                               QString publicKey);

    // Leases a QuentaVPN line ("w" and a number without leading zero, else
    // FormatError("线路编号无效") before sending). A transport time-out is
    // repeated once.
    Task<std::shared_ptr<const vpn::WireGuardProfile>> quentavpnProfile(Session session, QString lineId);
    // Returns this device's leased line.
    Task<void> releaseQuentaVPN(Session session);
    // A redacted tunnel diagnostic; the texts are sent as given.
    Task<void> reportTunnelDiagnostic(Session session, QString errorCode, QString errorText,
                                      QString serviceState, QString logSummary, QString stage);

    // An egress line's profile; an invalid id raises FormatError("出口编号无效")
    // before sending.
    Task<std::shared_ptr<const vpn::EgressProfile>> egressProfile(Session session, QString egressId);

private:
    Task<json::Json> send(QString path, json::Json body, data::CallOptions options);

    data::ApiSource m_api;
    std::shared_ptr<const Clock> m_clock;
};

// Over the app's API client and clock.
extern const Provider<ConnectionApi> connectionApiProvider;

} // namespace zm::connection
