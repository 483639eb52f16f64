#pragma once

#include "core/async/clock.h"
#include "core/json/json.h"
#include "platform/vpn/contract/connect_profile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zm::vpn {

// What a WireGuard connect is given: the peer, interface address and DNS
// servers the service issued for one line and one device, valid a few
// minutes. Built only from answers that pass the strict parsers below.
class WireGuardProfile final : public ConnectProfile {
public:
    static constexpr char kProtocol[] = "WIREGUARD";

    WireGuardProfile(QString serverId, QString identity, QString endpoint, QString serverPublicKey,
                     QString address, std::optional<QString> issuedPrivateKey, QStringList dns,
                     QDateTime expiresAt);

    const QString& identity() const { return m_identity; }
    const QString& endpoint() const { return m_endpoint; }
    const QString& serverPublicKey() const { return m_serverPublicKey; }
    const QString& address() const { return m_address; }
    // The interface key the service issued with a leased line; none for own
    // nodes, which use the device's own key pair.
    const std::optional<QString>& issuedPrivateKey() const { return m_issuedPrivateKey; }
    const QStringList& dns() const { return m_dns; }
    // On the local clock.
    const QDateTime& expiresAt() const { return m_expiresAt; }

    // The answer of "/v1/connect/profiles" for an own node. `clockOffset` is
    // the API client's whole seconds of service time minus local time.
    // Throws FormatError("WireGuard 连接资料无效") on any refusal.
    static WireGuardProfile parseResponse(const json::Json& data, const QString& devicePublicKey,
                                          qint64 clockOffset, const QString& identity, const QString& nodeId,
                                          const Clock& clock);
    // The answer of "/v1/connect/quentavpn" for a leased line "w" + server id.
    static WireGuardProfile parseIssued(const json::Json& data, qint64 clockOffset, const QString& identity,
                                        const QString& lineId, const Clock& clock);

private:
    QString m_identity;
    QString m_endpoint;
    QString m_serverPublicKey;
    QString m_address;
    std::optional<QString> m_issuedPrivateKey;
    QStringList m_dns;
    QDateTime m_expiresAt;
};

} // namespace zm::vpn
