#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "platform/vpn/contract/line_host.h"
#include "platform/vpn/host_pins/tunnel_host_memory.h"
#include "platform/vpn/profiles/wireguard_profile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zm::vpn {

// Pins the server names of a tunnel while the traffic guard holds: name
// lookups are blocked then, so the addresses remembered before stand in.
// While the guard is open it only remembers them, in the background.
class TunnelHostPinner {
public:
    explicit TunnelHostPinner(std::shared_ptr<TunnelHostMemory> memory);
    TunnelHostPinner(const TunnelHostPinner&) = delete;
    TunnelHostPinner& operator=(const TunnelHostPinner&) = delete;

    // The endpoint to use in place of the profile's, or none for its own.
    // A name without a remembered address falls back to the IP literal the
    // catalogue lists for the line, for a profile with an issued key.
    Task<std::optional<QString>> wireGuardEndpoint(const WireGuardProfile& profile, bool guardHeld);
    // The configuration with its proxy servers' names pinned; unchanged when
    // nothing is pinned or the pinned one does not pass the checks.
    Task<QString> xrayConfig(QString config, bool guardHeld);
    // The catalogue's hosts of the lines: while the guard is open, their
    // names are looked up ahead (at most 32, one warm-up at a time).
    void noteLineHosts(LineHosts lineHosts, bool guardHeld);

private:
    void remember(QStringList hosts);

    std::shared_ptr<TunnelHostMemory> m_memory;
    LineHosts m_lineHosts;
    bool m_warmUpRunning = false;
    Liveness m_liveness;
};

} // namespace zm::vpn
