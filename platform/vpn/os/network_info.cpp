/*
 * Copies Qt's interface list into plain name and address entries, read anew on each call. An
 * interface whose addresses are all left out stays in the list with no addresses.
 */
#include "platform/vpn/os/network_info.h"

#include <QNetworkInterface>

namespace zm::vpn {

QList<NetworkInterfaceEntry> QtNetworkInfo::interfaces() const {
    QList<NetworkInterfaceEntry> list;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : all) {
        NetworkInterfaceEntry entry;
#ifdef Q_OS_WIN
        // On Windows name() gives a device identifier, not the name shown to users.
        entry.name = interface.humanReadableName();
#else
        entry.name = interface.name();
#endif
        const QList<QNetworkAddressEntry> addresses = interface.addressEntries();
        for (const QNetworkAddressEntry& address : addresses) {
            const QHostAddress ip = address.ip();
            if (!ip.isLoopback() && !ip.isLinkLocal())
                entry.addresses.push_back(ip.toString());
        }
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace zm::vpn
