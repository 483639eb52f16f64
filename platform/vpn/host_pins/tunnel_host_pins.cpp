/*
 * Finds the server names in a WireGuard endpoint or an Xray configuration and ties them to pinned
 * addresses. In an endpoint the address replaces the host and the port is kept. An Xray
 * configuration keeps its names: pinXrayHosts maps them in the hosts table of its dns section and
 * makes the proxy outbounds resolve through it. xrayProxyHosts and pinXrayHosts share
 * isProxyOutbound and serverAddresses, so the names reported and the names pinned come from the
 * same members.
 */
#include "platform/vpn/host_pins/tunnel_host_pins.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/xray_config/xray_members.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zm::vpn {
namespace {

using json::Json;

Json decode(const QString& config) {
    auto value = json::tryParse(config.toUtf8());
    if (!value)
        throw FormatError(engine_message::invalidEgressProfile());
    return std::move(*value);
}

// Members are looked up as the core reads them, without regard to case, and
// written into the member found.
bool isProxyOutbound(const Json& outbound) {
    if (!outbound.is_object())
        return false;
    const Json* protocol = xrayMember(outbound, "protocol");
    // An outbound without a readable protocol counts as a proxy, so its servers are considered
    // rather than passed over.
    if (!protocol || !protocol->is_string())
        return true;
    const std::string& name = protocol->get_ref<const std::string&>();
    return name != "freedom" && name != "blackhole" && name != "dns";
}

// The server addresses of a proxy outbound, in the order Xray reads them.
QStringList serverAddresses(const Json& outbound) {
    QStringList addresses;
    const Json* settings = xrayMember(outbound, "settings");
    if (!settings || !settings->is_object())
        return addresses;
    if (const Json* address = xrayMember(*settings, "address"); address && address->is_string())
        addresses.append(json::toQString(address->get_ref<const std::string&>()));
    // Entries of vnext come before those of servers, whatever their order in the document. Repeats
    // are left in for the callers to drop.
    for (std::string_view list : {"vnext", "servers"}) {
        const Json* servers = xrayMember(*settings, list);
        if (!servers || !servers->is_array())
            continue;
        for (const Json& server : *servers) {
            if (!server.is_object())
                continue;
            if (const Json* address = xrayMember(server, "address"); address && address->is_string())
                addresses.append(json::toQString(address->get_ref<const std::string&>()));
        }
    }
    return addresses;
}

Json addressTexts(const QList<QHostAddress>& addresses) {
    Json ipv4 = Json::array();
    Json all = Json::array();
    for (const auto& address : addresses) {
        all.push_back(json::toStd(address.toString()));
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            ipv4.push_back(json::toStd(address.toString()));
    }
    // IPv6 is used only when there is no IPv4 address: one IPv4 and two IPv6 addresses give a list
    // of one, two IPv6 addresses alone give both.
    return ipv4.empty() ? all : ipv4;
}

} // namespace

std::optional<QString> wireGuardEndpointHost(const QString& endpoint) {
    // The host is either bracketed or free of colons, so an IPv6 address without brackets does not
    // match. "node.example:443" gives "node.example", and "[::1]:443" gives "::1" once the
    // brackets are cut off.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\[[0-9A-Fa-f:]+\\]|[^:\\[\\]]+):([0-9]{1,5})")));
    const auto match = rule.match(endpoint);
    if (!match.hasMatch())
        return std::nullopt;
    QString host = match.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return host;
}

QString pinWireGuardEndpoint(const QString& endpoint, const QHostAddress& address) {
    // \z ties the port to the very end, where $ would also allow a trailing newline. This pattern
    // alone would match the tail of an unbracketed IPv6 address, so the whole form is checked too;
    // an endpoint that fails either test comes back unchanged.
    static const QRegularExpression portRule(QStringLiteral(":([0-9]{1,5})\\z"));
    const auto port = portRule.match(endpoint);
    if (!port.hasMatch() || !wireGuardEndpointHost(endpoint))
        return endpoint;
    // IPv6 text has colons of its own, so brackets must set it apart from the port.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + address.toString() + QLatin1String("]:") + port.captured(1);
    return address.toString() + QLatin1Char(':') + port.captured(1);
}

QStringList xrayProxyHosts(const QString& config) {
    const Json document = decode(config);
    QStringList hosts;
    // JSON that is not an object has no outbounds and gives an empty list; text that does not
    // parse has already thrown in decode.
    if (!document.is_object())
        return hosts;
    const Json* outbounds = xrayMember(document, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return hosts;
    for (const Json& outbound : *outbounds) {
        if (!isProxyOutbound(outbound))
            continue;
        for (const QString& address : serverAddresses(outbound))
            if (!isIpLiteral(address) && !hosts.contains(address))
                hosts.append(address);
    }
    return hosts;
}

QString pinXrayHosts(const QString& config, const HostPins& pins) {
    if (pins.isEmpty())
        return config;
    Json document = decode(config);
    // Stricter than xrayProxyHosts: there are pins to write and no object to write them into.
    if (!document.is_object())
        throw FormatError(engine_message::invalidEgressProfile());
    // Pins carry the spelling of whoever asked for them; lowering both sides lets a pin for
    // Node.example serve node.example in the configuration.
    QHash<QString, QList<QHostAddress>> lowered;
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        lowered.insert(it.key().toLower(), it.value());

    // Address as the configuration writes it → its pins, in order of first
    // appearance.
    std::vector<std::pair<QString, QList<QHostAddress>>> pinned;
    Json* outbounds = xrayMember(document, "outbounds");
    if (outbounds && outbounds->is_array()) {
        for (Json& outbound : *outbounds) {
            if (!isProxyOutbound(outbound))
                continue;
            bool any = false;
            for (const QString& address : serverAddresses(outbound)) {
                auto pin = lowered.constFind(address.toLower());
                if (pin == lowered.constEnd())
                    continue;
                any = true;
                // The same server may appear in several outbounds; one entry for each spelling is
                // enough for the hosts table.
                const bool known = std::any_of(pinned.begin(), pinned.end(),
                                               [&](const auto& entry) { return entry.first == address; });
                if (!known)
                    pinned.emplace_back(address, *pin);
            }
            if (!any)
                continue;
            Json& sockopt = xrayObjectMember(xrayObjectMember(outbound, "streamSettings"), "sockopt");
            Json* strategy = xrayMember(sockopt, "domainStrategy");
            // operator[] adds the missing member as null, which the next test turns into "UseIP".
            if (!strategy)
                strategy = &sockopt["domainStrategy"];
            // Under "AsIs" Xray leaves the name to the system resolver and would pass over the
            // hosts table filled below; "UseIP" sends it through Xray's own DNS. Any other
            // strategy is kept as configured.
            if (strategy->is_null() || *strategy == "AsIs")
                *strategy = "UseIP";
        }
    }
    // No match also means that no outbound was changed, so the original text goes back instead of
    // a newly serialized one.
    if (pinned.empty())
        return config;

    Json& hosts = xrayObjectMember(xrayObjectMember(document, "dns"), "hosts");
    for (const auto& [host, addresses] : pinned) {
        // A host the service already maps, in any case, keeps its mapping.
        const std::string key = json::toStd(host);
        // Because case is ignored, a second spelling of a name finds the entry just added for the
        // first and adds none of its own.
        if (!xrayMember(hosts, key))
            hosts[key] = addressTexts(addresses);
    }
    return QString::fromUtf8(json::dump(document));
}

} // namespace zm::vpn
