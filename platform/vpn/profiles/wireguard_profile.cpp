/*
 * Turns two shapes of service answer into a WireGuardProfile, or throws a FormatError.
 * parseResponse descends through one profile to its one outbound, while parseIssued reads a flat
 * object that also carries a private key. Both check the caller's arguments first, then the exact
 * set of keys, that the answer belongs to what was asked for, and the expiry; readPeer checks the
 * connection fields they share. A profile is built only after the last check, and no state is kept
 * between calls.
 */
#include "platform/vpn/profiles/wireguard_profile.h"

#include "core/errors/errors.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/service_expiry.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/profiles/wireguard_rules.h"

#include <QRegularExpression>

namespace zm::vpn {
namespace {

using json::Json;
using json::ObjectReader;

// A profile is valid for a few minutes; the service writes at most 300 s
// ahead, with a little leeway.
constexpr qint64 kMaxAheadSeconds = 305;

// Every rule fails with this one message, which the ObjectReaders are given as well, so a caller
// cannot tell from it which field was wrong.
[[noreturn]] void refuse() {
    throw FormatError(engine_message::invalidWireGuardProfile());
}

void require(bool rule) {
    if (!rule)
        refuse();
}

QString text(const ObjectReader& reader, std::string_view key) {
    return reader.text(key);
}

// The rules both answers share for the peer and the interface.
struct PeerFields {
    QString endpoint;
    QString serverPublicKey;
    QString address;
    QStringList dns;
};

// Works on whichever object holds the fields: the outbound in parseResponse, the whole answer in
// parseIssued. Comparing the server's key with the other key is left to the callers, because that
// other key differs between them.
PeerFields readPeer(const ObjectReader& reader) {
    PeerFields peer;
    peer.endpoint = text(reader, "endpoint");
    require(detail::endpoint(peer.endpoint));
    peer.serverPublicKey = text(reader, "server_public_key");
    require(validWireGuardPublicKey(peer.serverPublicKey));
    peer.address = text(reader, "address");
    require(detail::interfaceAddress(peer.address));
    const Json& dns = reader.array("dns");
    require(!dns.empty() && dns.size() <= 8);
    for (const Json& server : dns) {
        const QString value = json::requireText(server, reader.message());
        // A DNS server has to be a literal, as a name could not be resolved without one.
        // Duplicates are found by text, so two spellings of one IPv6 address count as different.
        require(detail::ip(value) && !peer.dns.contains(value));
        peer.dns.append(value);
    }
    // Checked, not kept: the configuration always uses 1280.
    reader.integer("mtu", 1280, 1500);
    return peer;
}

// An overflowing date is refused, not carried over. With an offset of +10 s and a local time of
// 12:00:00 the service's clock reads 12:00:10, so an expiry is accepted after that and up to
// 12:05:15; 12:05:10 is returned as 12:05:00 local time.
QDateTime expiry(const ObjectReader& reader, qint64 clockOffset, const Clock& clock) {
    return detail::localExpiry(reader.at("expires_at"), detail::WrittenFields::exact, clockOffset, clock,
                               kMaxAheadSeconds, reader.message());
}

} // namespace

// Checks nothing itself: the parsers below must have validated each value before it gets here.
WireGuardProfile::WireGuardProfile(QString serverId, QString identity, QString endpoint,
                                   QString serverPublicKey, QString address,
                                   std::optional<QString> issuedPrivateKey, QStringList dns,
                                   QDateTime expiresAt)
    : ConnectProfile(std::move(serverId), QString::fromLatin1(kProtocol))
    , m_identity(std::move(identity))
    , m_endpoint(std::move(endpoint))
    , m_serverPublicKey(std::move(serverPublicKey))
    , m_address(std::move(address))
    , m_issuedPrivateKey(std::move(issuedPrivateKey))
    , m_dns(std::move(dns))
    , m_expiresAt(std::move(expiresAt)) {}

WireGuardProfile WireGuardProfile::parseResponse(const Json& data, const QString& devicePublicKey,
                                                 qint64 clockOffset, const QString& identity,
                                                 const QString& nodeId, const Clock& clock) {
    // The arguments are held to the same rules as the answer, and a bad one throws the same
    // FormatError. The device key is only checked and compared here; the profile does not store
    // it.
    require(isCanonicalPositiveDecimal(nodeId));
    require(validVpnIdentity(identity) && validWireGuardPublicKey(devicePublicKey));
    const ObjectReader answer(data, engine_message::invalidWireGuardProfile());
    answer.requireExactKeys({"expires_at", "profiles", "unavailable"});
    const QDateTime expiresAt = expiry(answer, clockOffset, clock);
    const Json& profiles = answer.array("profiles");
    // Exactly one profile, and nothing reported as unavailable. The size check also guards the
    // front() below.
    require(profiles.size() == 1 && answer.array("unavailable").empty());

    const ObjectReader element(profiles.front(), answer.message());
    element.requireExactKeys({"node_id", "outbounds"});
    // Comparing as text is enough because nodeId was proved canonical above: "7" has no second
    // spelling such as "07".
    require(text(element, "node_id") == nodeId);
    const Json& outbounds = element.array("outbounds");
    require(outbounds.size() == 1);

    const ObjectReader outbound(outbounds.front(), answer.message());
    outbound.requireExactKeys({"protocol", "endpoint", "server_public_key", "address", "dns", "mtu"});
    require(text(outbound, "protocol") == QLatin1String(kProtocol));
    PeerFields peer = readPeer(outbound);
    // A peer with the device's own key would make the interface its own counterpart.
    require(peer.serverPublicKey != devicePublicKey);
    return WireGuardProfile(nodeId, identity, std::move(peer.endpoint), std::move(peer.serverPublicKey),
                            std::move(peer.address), std::nullopt, std::move(peer.dns), expiresAt);
}

WireGuardProfile WireGuardProfile::parseIssued(const Json& data, qint64 clockOffset, const QString& identity,
                                               const QString& lineId, const Clock& clock) {
    // Sets no upper limit on the digits; the limit comes from the canonical check of server_id
    // below.
    static const QRegularExpression lineRule(
        QRegularExpression::anchoredPattern(QStringLiteral("w[1-9][0-9]*")));
    require(validVpnIdentity(identity) && lineRule.match(lineId).hasMatch());
    const ObjectReader answer(data, engine_message::invalidWireGuardProfile());
    answer.requireExactKeys({"line_id", "server_id", "expires_at", "endpoint", "server_public_key", "address",
                             "dns", "mtu", "interface_private_key"});
    require(text(answer, "line_id") == lineId);
    const QString serverId = text(answer, "server_id");
    // Ties the three ids together: line "w42" is accepted only with server_id "42". The profile
    // then carries the id without the "w".
    require(isCanonicalPositiveDecimal(serverId) && QLatin1Char('w') + serverId == lineId);
    const QDateTime expiresAt = expiry(answer, clockOffset, clock);
    PeerFields peer = readPeer(answer);
    const QString privateKey = text(answer, "interface_private_key");
    // Private and public keys share one text form, so the same validator serves both. The
    // comparison refuses an answer that repeats one value in both fields.
    require(validWireGuardPublicKey(privateKey) && privateKey != peer.serverPublicKey);
    return WireGuardProfile(serverId, identity, std::move(peer.endpoint), std::move(peer.serverPublicKey),
                            std::move(peer.address), privateKey, std::move(peer.dns), expiresAt);
}

} // namespace zm::vpn
