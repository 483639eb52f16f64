#pragma once

#include "platform/vpn/os/network_info.h"

#include <QString>

#include <optional>

namespace zm::vpn {

// A number that changes exactly when the physical network changes: the set
// of interfaces that are not tunnel adapters and their addresses.
class NetworkEpoch {
public:
    // The counter after taking the signature into account; the first call
    // always counts as a change.
    qint64 observe(const QString& signature);
    // observe() of the current interfaces; a failed listing counts as the
    // empty signature.
    qint64 sample(const NetworkInfo& info);

private:
    std::optional<QString> m_last;
    qint64 m_counter = 0;
};

// "name=addr,addr|name=addr" over the interfaces that are not virtual, with
// addresses and entries in ascending text order.
QString physicalInterfaceSignature(const QList<NetworkInterfaceEntry>& interfaces);

// Tunnel adapters of this client and of the engines it runs.
bool isVirtualInterface(const QString& name);

} // namespace zm::vpn
