#pragma once

#include "core/async/clock.h"
#include "core/async/guard.h"
#include "core/async/task.h"
#include "core/network/resolver/name_resolver.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zm::vpn {

// Host name (in the caller's letter case) → addresses to use in its place.
using HostPins = QMap<QString, QList<QHostAddress>>;

// Remembers the addresses of the servers' host names while name lookups
// still work, so a tunnel can be started while the traffic guard blocks them.
// Held in memory only; an entry is replaced by a newer successful lookup and
// never removed.
class TunnelHostMemory {
public:
    TunnelHostMemory(NameResolver& resolver, Clock& clock, Millis rememberLimit = std::chrono::seconds(3),
                     Millis pinLimit = std::chrono::seconds(2));

    // Looks up and stores each host name in turn; a failure or time-out of
    // one host is ignored.
    Task<void> remember(QStringList hosts);
    // The remembered addresses of the host names whose fresh lookup fails
    // now; a host that still resolves needs no pin and refreshes its entry.
    Task<HostPins> pinsFor(QStringList hosts);

    // The remembered addresses of a host, any letter case.
    std::optional<QList<QHostAddress>> remembered(const QString& host) const;

private:
    Task<std::optional<QList<QHostAddress>>> lookup(QString host, Millis limit);
    void store(const QString& host, const QList<QHostAddress>& addresses);

    NameResolver& m_resolver;
    Clock& m_clock;
    Millis m_rememberLimit;
    Millis m_pinLimit;
    QHash<QString, QList<QHostAddress>> m_memory; // lower-cased host → IPv4 addresses, then IPv6
    Liveness m_liveness;
};

// The entries that need a lookup: not empty, not IP literals, without
// repeats, in the order of first appearance.
QStringList lookupDomains(const QStringList& hosts);

} // namespace zm::vpn
