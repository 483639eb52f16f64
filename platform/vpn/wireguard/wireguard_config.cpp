/*
 * Builds the configuration that a WireGuard tunnel service is given, first as text and then as
 * file bytes. Text assembly picks the peer address and the usable DNS servers from the profile;
 * the byte step changes line endings and encoding only.
 */
#include "platform/vpn/wireguard/wireguard_config.h"

#include "platform/vpn/host_pins/tunnel_host_pins.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/profiles/wireguard_rules.h"

namespace zm::vpn {

QStringList windowsDns(const QStringList& dns) {
    QStringList ipv4;
    for (const QString& server : dns)
        if (detail::ipv4(server))
            ipv4.push_back(server);
    // Six IPv4 entries give the first four; a shorter list comes back whole, and it is empty when
    // no entry passed the filter.
    return ipv4.mid(0, 4);
}

QString buildWireGuardConfig(const QString& endpoint, bool ipv6, const QString& privateKey,
                             const WireGuardProfile& profile) {
    const auto host = wireGuardEndpointHost(endpoint);
    const QString peer = host && isIpLiteral(*host) ? endpoint : profile.endpoint();
    const QStringList lines{
        QStringLiteral("[Interface]"),
        QStringLiteral("PrivateKey = ") + privateKey,
        QStringLiteral("Address = ") + profile.address(),
        QStringLiteral("DNS = ") + windowsDns(profile.dns()).join(QStringLiteral(", ")),
        QStringLiteral("MTU = 1280"),
        QString(),
        QStringLiteral("[Peer]"),
        QStringLiteral("PublicKey = ") + profile.serverPublicKey(),
        QStringLiteral("AllowedIPs = ") +
            (ipv6 ? QStringLiteral("0.0.0.0/0, ::/0") : QStringLiteral("0.0.0.0/0")),
        QStringLiteral("Endpoint = ") + peer,
        QStringLiteral("PersistentKeepalive = 25"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray wireGuardConfigBytes(const QString& text) {
    QString normalised = text;
    // CR LF pairs are reduced to LF first; otherwise the next replacement would turn an existing
    // CR LF into CR CR LF.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return normalised.toUtf8();
}

} // namespace zm::vpn
