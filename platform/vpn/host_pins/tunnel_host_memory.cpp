/*
 * Looks host names up one at a time under a deadline and keeps the answers by lower-cased name.
 * remember fills the memory, while pinsFor asks again and hands out kept addresses only for names
 * whose lookup yields nothing now. Both stop touching the object if it was destroyed during a
 * wait.
 */
#include "platform/vpn/host_pins/tunnel_host_memory.h"

#include "core/async/deadline.h"
#include "platform/vpn/profiles/vpn_validators.h"

namespace zm::vpn {

// Repeats are compared with exact case, so A.example and a.example both stay, and pinsFor can give
// each spelling its own key.
QStringList lookupDomains(const QStringList& hosts) {
    QStringList domains;
    for (const QString& host : hosts)
        if (!host.isEmpty() && !isIpLiteral(host) && !domains.contains(host))
            domains.append(host);
    return domains;
}

TunnelHostMemory::TunnelHostMemory(NameResolver& resolver, Clock& clock, Millis rememberLimit,
                                   Millis pinLimit)
    : m_resolver(resolver)
    , m_clock(clock)
    , m_rememberLimit(rememberLimit)
    , m_pinLimit(pinLimit) {}

Task<std::optional<QList<QHostAddress>>> TunnelHostMemory::lookup(QString host, Millis limit) {
    try {
        co_return co_await withDeadline(m_clock, limit, m_resolver.lookup(host));
    } catch (...) {
        // A failed or late lookup is the same as no answer.
    }
    co_return std::nullopt;
}

void TunnelHostMemory::store(const QString& host, const QList<QHostAddress>& addresses) {
    // An empty answer must not replace addresses kept from an earlier lookup.
    if (addresses.isEmpty())
        return;
    // Two passes put IPv4 first and keep the resolver's order within each family.
    QList<QHostAddress> ordered;
    for (const auto& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            ordered.append(address);
    for (const auto& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            ordered.append(address);
    m_memory.insert(host.toLower(), ordered);
}

Task<void> TunnelHostMemory::remember(QStringList hosts) {
    const auto guard = m_liveness.guard();
    for (const QString& host : lookupDomains(hosts)) {
        const auto answer = co_await lookup(host, m_rememberLimit);
        // The object may have been destroyed during the wait, so its members are off limits until
        // this check.
        if (!guard.alive())
            co_return;
        if (answer)
            store(host, *answer);
    }
}

Task<HostPins> TunnelHostMemory::pinsFor(QStringList hosts) {
    const auto guard = m_liveness.guard();
    HostPins pins;
    for (const QString& host : lookupDomains(hosts)) {
        // The waits add up: with the default limit of 2 s, three names that time out take about 6
        // s.
        const auto answer = co_await lookup(host, m_pinLimit);
        if (!guard.alive())
            co_return HostPins();
        if (answer && !answer->isEmpty()) {
            store(host, *answer);
            continue;
        }
        if (auto known = remembered(host); known && !known->isEmpty())
            pins.insert(host, *known);
    }
    co_return pins;
}

std::optional<QList<QHostAddress>> TunnelHostMemory::remembered(const QString& host) const {
    auto it = m_memory.constFind(host.toLower());
    if (it == m_memory.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace zm::vpn
