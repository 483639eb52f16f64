#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zm::vpn {

// One network interface: its name (on Windows the friendly name, which is
// what adapters are named by) and its addresses in numeric text form.
struct NetworkInterfaceEntry {
    QString name;
    QStringList addresses;
};

class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    // The machine's interfaces; throws when they cannot be listed.
    virtual QList<NetworkInterfaceEntry> interfaces() const = 0;
};

// The operating system's list, loopback and link-local addresses left out.
class QtNetworkInfo final : public NetworkInfo {
public:
    QList<NetworkInterfaceEntry> interfaces() const override;
};

} // namespace zm::vpn
