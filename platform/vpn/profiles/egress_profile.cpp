/*
 * Turns the service's JSON answer for one egress line into a profile, or throws FormatError with
 * one message whatever the cause. Checks run from the outside in: the caller's arguments, the
 * answer's keys and fields, the expiry, and last the configuration, both as text and as a JSON
 * tree. The profile is built after the last check, so parseResponse never returns a half-checked
 * one.
 */
#include "platform/vpn/profiles/egress_profile.h"

#include "core/errors/errors.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/service_expiry.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/xray_config/xray_members.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string>

namespace zm::vpn {
namespace {

using json::Json;
using json::ObjectReader;

constexpr qint64 kMaxEgressAheadSeconds = 400LL * 24 * 3600;
constexpr int kMaxNoticeLength = 200;

// Doubles as the list of accepted codes: a row added here also makes its code valid in answers,
// unless egressProtocol excludes it.
constexpr std::array<std::pair<const char*, const char*>, 9> kProtocolLabels{{
    {"SOCKS5", "SOCKS5"},
    {"HTTP", "HTTP 代理"},
    {"HTTPS", "HTTPS 代理"},
    {"SHADOWSOCKS", "Shadowsocks"},
    {"TROJAN", "Trojan"},
    {"VLESS", "VLESS"},
    {"VMESS", "VMess"},
    {"HYSTERIA2", "Hysteria2"},
    {"WIREGUARD", "WireGuard"},
}};

bool egressProtocol(const QString& code) {
    // Every labelled code but WIREGUARD, which is not an egress line.
    return code != QLatin1String("WIREGUARD") &&
           std::any_of(kProtocolLabels.begin(), kProtocolLabels.end(),
                       [&](const auto& entry) { return code == QLatin1String(entry.first); });
}

void requireEgress(bool rule) {
    if (!rule)
        throw FormatError(engine_message::invalidEgressProfile());
}

// Member names as the Xray core reads them, without regard to case.
bool hasTextMember(const Json& value, const char* key, const char* expected) {
    const Json* member = xrayMember(value, key);
    return member && member->is_string() && member->get_ref<const std::string&>() == expected;
}

} // namespace

// Stores its arguments unchecked; the rules below hold for profiles made by parseResponse.
EgressProfile::EgressProfile(QString egressId, QString protocol, QString configJson, QDateTime expiresAt,
                             QString notice)
    : ConnectProfile(std::move(egressId), std::move(protocol))
    , m_configJson(std::move(configJson))
    , m_expiresAt(std::move(expiresAt))
    , m_notice(std::move(notice)) {}

EgressProfile EgressProfile::parseResponse(const Json& data, qint64 clockOffset, const QString& egressId,
                                           const QString& identity, const Clock& clock) {
    requireEgress(validEgressId(egressId) && validVpnIdentity(identity));
    const ObjectReader answer(data, engine_message::invalidEgressProfile());
    answer.requireExactKeys(
        {"egress_id", "protocol", "supports_udp", "core", "core_version", "expires_at", "config", "notice"});
    requireEgress(answer.text("egress_id") == egressId);
    requireEgress(answer.text("core") == QLatin1String("xray"));
    answer.text("core_version");
    const QString protocol = answer.text("protocol");
    requireEgress(egressProtocol(protocol));
    const bool supportsUdp = answer.boolean("supports_udp");
    const QString notice = answer.text("notice", 0, kMaxNoticeLength);
    const Json& config = answer.object("config");
    // HTTP proxies of this kind tunnel TCP, so an answer that also claims UDP contradicts itself.
    requireEgress(
        !(supportsUdp && (protocol == QLatin1String("HTTP") || protocol == QLatin1String("HTTPS"))));
    // With rollOver, fields out of range carry over instead of failing: 2025-02-30 counts as 2
    // March.
    const QDateTime expiresAt =
        detail::localExpiry(answer.at("expires_at"), detail::WrittenFields::rollOver, clockOffset, clock,
                            kMaxEgressAheadSeconds, answer.message());

    const QString configJson = QString::fromUtf8(json::dump(config));
    // Counts UTF-16 units of the text encoded again, not the bytes received.
    requireEgress(configJson.size() <= kMaxConfigLength);
    // Searching the folded text finds the name at any depth and in any letter case, but also
    // inside values.
    requireEgress(!configJson.toCaseFolded().contains(QLatin1String("allowinsecure")));
    // Must come before the lookups below: with both "inbounds" and "Inbounds" present, the member
    // checked here might not be the one the core uses.
    requireEgress(xrayNamesDistinct(config));
    const Json* inbounds = xrayMember(config, "inbounds");
    requireEgress(inbounds && inbounds->is_array() && inbounds->size() == 1);
    const Json& inbound = inbounds->front();
    requireEgress(hasTextMember(inbound, "protocol", "tun") && !xrayMember(inbound, "listen"));
    const Json* outbounds = xrayMember(config, "outbounds");
    // One outbound tagged "proxy" is enough and others may stand beside it; an empty array fails,
    // as any_of then yields false.
    requireEgress(outbounds && outbounds->is_array() &&
                  std::any_of(outbounds->begin(), outbounds->end(),
                              [](const Json& outbound) { return hasTextMember(outbound, "tag", "proxy"); }));
    return EgressProfile(egressId, protocol, configJson, expiresAt, notice);
}

bool validEgressId(const QString& value) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("e[1-9][0-9]{0,18}")));
    return rule.match(value).hasMatch();
}

// WIREGUARD gets its label here although parseResponse refuses it.
QString egressProtocolLabel(const QString& code) {
    for (const auto& [known, label] : kProtocolLabels)
        if (code == QLatin1String(known))
            return QString::fromUtf8(label);
    return code;
}

} // namespace zm::vpn
