#pragma once

#include <QString>

#include <memory>

namespace zm::vpn {

// What a connect is given. The engines accept only the verified kinds derived
// from it (WireGuardProfile, EgressProfile); a bare profile, such as the demo
// mode's "MOCK", is refused.
class ConnectProfile {
public:
    ConnectProfile(QString serverId, QString protocol);
    ConnectProfile(const ConnectProfile&) = default;
    ConnectProfile& operator=(const ConnectProfile&) = delete;
    virtual ~ConnectProfile();

    const QString& serverId() const { return m_serverId; }
    const QString& protocol() const { return m_protocol; }

private:
    QString m_serverId;
    QString m_protocol;
};

// Profiles are shared and immutable: a connect keeps its profile for as long
// as its steps run.
using ConnectProfilePtr = std::shared_ptr<const ConnectProfile>;

} // namespace zm::vpn
