/*
 * Swaps server names for known addresses, depending on whether the traffic guard is held. With the
 * guard open, wireGuardEndpoint and xrayConfig start a background lookup and ask for no change;
 * with it held, they wait for pinsFor and apply its pins. noteLineHosts stores the catalogue's
 * hosts, the last resort of the WireGuard path, and warms up the same memory.
 */
#include "platform/vpn/host_pins/tunnel_host_pinner.h"

#include "core/async/detached.h"
#include "core/errors/errors.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/host_pins/tunnel_host_pins.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/xray_config/xray_config_check.h"

#include <algorithm>

namespace zm::vpn {

namespace {

constexpr qsizetype kMaxWarmUpHosts = 32;

// Detached steps keep what they use alive themselves: the pinner may be gone
// when they end.
Task<void> rememberDetached(std::shared_ptr<TunnelHostMemory> memory, QStringList hosts) {
    co_await memory->remember(std::move(hosts));
}

} // namespace

TunnelHostPinner::TunnelHostPinner(std::shared_ptr<TunnelHostMemory> memory)
    : m_memory(std::move(memory)) {}

// The profile is read again after the wait, so the caller has to keep it alive until the task
// ends.
Task<std::optional<QString>> TunnelHostPinner::wireGuardEndpoint(const WireGuardProfile& profile,
                                                                 bool guardHeld) {
    const QString endpoint = profile.endpoint();
    const std::optional<QString> host = wireGuardEndpointHost(endpoint);
    if (!host)
        co_return std::nullopt;
    QStringList hosts;
    hosts.append(*host);
    if (!guardHeld) {
        remember(hosts);
        co_return std::nullopt;
    }
    const auto alive = m_liveness.guard();
    // The local copy keeps the memory alive through the wait even if the pinner is destroyed
    // meanwhile.
    const auto memory = m_memory;
    const HostPins pins = co_await memory->pinsFor(hosts);
    // The memory lists IPv4 first, so this picks an IPv4 address if one is known.
    if (const auto found = pins.constFind(*host); found != pins.constEnd() && !found->isEmpty())
        co_return pinWireGuardEndpoint(endpoint, found->first());
    // m_lineHosts may be read only while the pinner still exists, so that test comes first.
    if (!alive.alive() || !profile.issuedPrivateKey() || isIpLiteral(*host))
        co_return std::nullopt;
    // The catalogue id is the server id after a "w": server 12 is searched for as "w12".
    const QString lineId = QStringLiteral("w") + profile.serverId();
    const auto line = std::find_if(m_lineHosts.cbegin(), m_lineHosts.cend(),
                                   [&](const LineHost& entry) { return entry.lineId == lineId; });
    if (line != m_lineHosts.cend() && isIpLiteral(line->host))
        co_return pinWireGuardEndpoint(endpoint, QHostAddress(line->host));
    co_return std::nullopt;
}

Task<QString> TunnelHostPinner::xrayConfig(QString config, bool guardHeld) {
    QStringList hosts;
    try {
        hosts = xrayProxyHosts(config);
    } catch (const FormatError&) {
        // hosts stays empty here, so a configuration that cannot be read is returned unchanged
        // below.
        logSwallowed(lcXray(), "proxy hosts", std::current_exception());
    }
    if (hosts.isEmpty())
        co_return config;
    if (!guardHeld) {
        remember(hosts);
        co_return config;
    }
    const auto memory = m_memory;
    const HostPins pins = co_await memory->pinsFor(hosts);
    if (pins.isEmpty())
        co_return config;
    // A FormatError from the rewriting or from the check ends in returning the original
    // configuration.
    try {
        QString pinned = pinXrayHosts(config, pins);
        checkXrayServerConfig(pinned);
        co_return pinned;
    } catch (const FormatError&) {
        logSwallowed(lcXray(), "pinned configuration", std::current_exception());
    }
    co_return config;
}

void TunnelHostPinner::remember(QStringList hosts) {
    startDetached(rememberDetached(m_memory, std::move(hosts)), QStringLiteral("remember tunnel hosts"));
}

void TunnelHostPinner::noteLineHosts(LineHosts lineHosts, bool guardHeld) {
    QStringList hosts;
    // Collected before lineHosts is moved away. The list is stored even while the guard is held,
    // as wireGuardEndpoint reads it just then.
    for (const LineHost& entry : lineHosts)
        hosts.append(entry.host);
    m_lineHosts = std::move(lineHosts);
    if (guardHeld || m_warmUpRunning)
        return;
    QStringList names = lookupDomains(hosts);
    // Cut after literals and repeats are gone, so they take up no places: of 40 distinct names the
    // last 8 are dropped.
    if (names.size() > kMaxWarmUpHosts)
        names.resize(kMaxWarmUpHosts);
    if (names.isEmpty())
        return;
    // Set before the start, so that a task ending before startDetached returns does not have its
    // reset overwritten.
    m_warmUpRunning = true;
    const auto alive = m_liveness.guard();
    // The lambda captures nothing and takes everything as parameters: a coroutine keeps its
    // parameters in its frame, while captures would vanish with the temporary closure. running
    // points into the pinner, hence the guard test before the write.
    startDetached(
        [](std::shared_ptr<TunnelHostMemory> memory, QStringList domains, Liveness::Guard guard,
           bool* running) -> Task<void> {
            try {
                co_await memory->remember(std::move(domains));
            } catch (...) {
                logSwallowed(lcXray(), "warm-up of line hosts", std::current_exception());
            }
            if (guard.alive())
                *running = false;
        }(m_memory, std::move(names), alive, &m_warmUpRunning),
        QStringLiteral("warm up line hosts"));
}

} // namespace zm::vpn
