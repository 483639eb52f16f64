/*
 * Turns the list of network interfaces into a counter that rises when the physical network
 * changes. sample builds a sorted text signature, so the listing order does not matter, and
 * observe compares it with the previous one.
 */
#include "platform/vpn/os/network_epoch.h"

#include "platform/vpn/contract/vpn_log.h"

#include <algorithm>

namespace zm::vpn {

qint64 NetworkEpoch::observe(const QString& signature) {
    // An unset m_last differs even from an empty signature. Signatures A, A, B, A give 1, 1, 2, 3.
    if (m_last != signature) {
        m_last = signature;
        ++m_counter;
    }
    return m_counter;
}

qint64 NetworkEpoch::sample(const NetworkInfo& info) {
    QString signature;
    try {
        signature = physicalInterfaceSignature(info.interfaces());
    } catch (...) {
        logSwallowed(lcXray(), "interface list", std::current_exception());
        signature.clear();
    }
    return observe(signature);
}

QString physicalInterfaceSignature(const QList<NetworkInterfaceEntry>& interfaces) {
    QStringList entries;
    for (const NetworkInterfaceEntry& interface : interfaces) {
        // Otherwise bringing the tunnel up or down would itself count as a network change.
        if (isVirtualInterface(interface.name))
            continue;
        QStringList addresses = interface.addresses;
        std::sort(addresses.begin(), addresses.end());
        entries.push_back(interface.name + QLatin1Char('=') + addresses.join(QLatin1Char(',')));
    }
    std::sort(entries.begin(), entries.end());
    return entries.join(QLatin1Char('|'));
}

bool isVirtualInterface(const QString& name) {
    const QString lower = name.toLower();
    for (const char* part : {"xray", "wintun", "zomel", "wireguard"})
        if (lower.contains(QLatin1String(part)))
            return true;
    // Too short to look for anywhere in a name: "tun0" matches, "fortune" does not.
    return lower.startsWith(QLatin1String("tun")) || lower.startsWith(QLatin1String("wg"));
}

} // namespace zm::vpn
