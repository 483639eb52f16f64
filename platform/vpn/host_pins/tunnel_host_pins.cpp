#include "platform/vpn/host_pins/tunnel_host_pins.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/vpn_validators.h"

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

bool isProxyOutbound(const Json& outbound) {
    if (!outbound.is_object())
        return false;
    auto protocol = outbound.find("protocol");
    if (protocol == outbound.end() || !protocol->is_string())
        return true;
    const std::string& name = protocol->get_ref<const std::string&>();
    return name != "freedom" && name != "blackhole" && name != "dns";
}

// The server addresses of a proxy outbound, in the order Xray reads them.
QStringList serverAddresses(const Json& outbound) {
    QStringList addresses;
    auto settings = outbound.find("settings");
    if (settings == outbound.end() || !settings->is_object())
        return addresses;
    if (auto address = settings->find("address"); address != settings->end() && address->is_string())
        addresses.append(json::toQString(address->get_ref<const std::string&>()));
    for (std::string_view list : {"vnext", "servers"}) {
        auto servers = settings->find(list);
        if (servers == settings->end() || !servers->is_array())
            continue;
        for (const Json& server : *servers) {
            if (!server.is_object())
                continue;
            if (auto address = server.find("address"); address != server.end() && address->is_string())
                addresses.append(json::toQString(address->get_ref<const std::string&>()));
        }
    }
    return addresses;
}

Json& objectMember(Json& parent, const char* key) {
    Json& value = parent[key];
    if (!value.is_object())
        value = Json::object();
    return value;
}

Json addressTexts(const QList<QHostAddress>& addresses) {
    Json ipv4 = Json::array();
    Json all = Json::array();
    for (const auto& address : addresses) {
        all.push_back(json::toStd(address.toString()));
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            ipv4.push_back(json::toStd(address.toString()));
    }
    return ipv4.empty() ? all : ipv4;
}

} // namespace

std::optional<QString> wireGuardEndpointHost(const QString& endpoint) {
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
    static const QRegularExpression portRule(QStringLiteral(":([0-9]{1,5})\\z"));
    const auto port = portRule.match(endpoint);
    if (!port.hasMatch() || !wireGuardEndpointHost(endpoint))
        return endpoint;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + address.toString() + QLatin1String("]:") + port.captured(1);
    return address.toString() + QLatin1Char(':') + port.captured(1);
}

QStringList xrayProxyHosts(const QString& config) {
    const Json document = decode(config);
    QStringList hosts;
    if (!document.is_object())
        return hosts;
    auto outbounds = document.find("outbounds");
    if (outbounds == document.end() || !outbounds->is_array())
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
    if (!document.is_object())
        throw FormatError(engine_message::invalidEgressProfile());
    QHash<QString, QList<QHostAddress>> lowered;
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        lowered.insert(it.key().toLower(), it.value());

    // Address as the configuration writes it → its pins, in order of first
    // appearance.
    std::vector<std::pair<QString, QList<QHostAddress>>> pinned;
    auto outbounds = document.find("outbounds");
    if (outbounds != document.end() && outbounds->is_array()) {
        for (Json& outbound : *outbounds) {
            if (!isProxyOutbound(outbound))
                continue;
            bool any = false;
            for (const QString& address : serverAddresses(outbound)) {
                auto pin = lowered.constFind(address.toLower());
                if (pin == lowered.constEnd())
                    continue;
                any = true;
                const bool known = std::any_of(pinned.begin(), pinned.end(),
                                               [&](const auto& entry) { return entry.first == address; });
                if (!known)
                    pinned.emplace_back(address, *pin);
            }
            if (!any)
                continue;
            Json& sockopt = objectMember(objectMember(outbound, "streamSettings"), "sockopt");
            auto strategy = sockopt.find("domainStrategy");
            if (strategy == sockopt.end() || strategy->is_null() || *strategy == "AsIs")
                sockopt["domainStrategy"] = "UseIP";
        }
    }
    if (pinned.empty())
        return config;

    Json& hosts = objectMember(objectMember(document, "dns"), "hosts");
    for (const auto& [host, addresses] : pinned) {
        const std::string key = json::toStd(host);
        if (!hosts.contains(key))
            hosts[key] = addressTexts(addresses);
    }
    return QString::fromUtf8(json::dump(document));
}

} // namespace zm::vpn
