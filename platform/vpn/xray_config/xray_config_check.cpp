#include "platform/vpn/xray_config/xray_config_check.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "platform/vpn/contract/vpn_failure.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace zm::vpn {
namespace {

using json::Json;

constexpr qsizetype kMinLength = 2;
constexpr qsizetype kMaxLength = 262'144;
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxOutbounds = 8;

constexpr std::array<std::string_view, 7> kTopLevelKeys{"log",     "dns",   "inbounds", "outbounds",
                                                        "routing", "stats", "policy"};
constexpr std::array<std::string_view, 10> kOutboundProtocols{
    "socks", "http", "shadowsocks", "trojan", "vless", "vmess", "hysteria", "freedom", "blackhole", "dns"};

[[noreturn]] void refuse() {
    throw FormatError(engine_message::invalidEgressProfile());
}

void require(bool rule) {
    if (!rule)
        refuse();
}

template <std::size_t N> bool oneOf(const std::array<std::string_view, N>& allowed, std::string_view value) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool isText(const Json& value, std::string_view expected) {
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Json decodeObject(const QString& text) {
    auto value = json::tryParse(text.toUtf8());
    require(value.has_value() && value->is_object());
    return std::move(*value);
}

// Walks the whole document: no "listen" key anywhere, nothing at depth 16
// or deeper. The depth bound also keeps the walk's recursion short.
void rejectKey(const Json& value, int depth) {
    require(depth < kMaxDepth);
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            require(it.key() != "listen");
            rejectKey(it.value(), depth + 1);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            rejectKey(element, depth + 1);
    }
}

void checkInbound(const Json& document) {
    const Json* inbounds = member(document, "inbounds");
    require(inbounds && inbounds->is_array() && inbounds->size() == 1);
    const Json& inbound = inbounds->front();
    require(inbound.is_object());
    const Json* protocol = member(inbound, "protocol");
    require(protocol && isText(*protocol, "tun") && !member(inbound, "listen"));
    const Json* settings = member(inbound, "settings");
    if (!settings || settings->is_null())
        return;
    require(settings->is_object());
    if (const Json* mtu = member(*settings, "mtu"))
        json::requireInteger(*mtu, engine_message::invalidEgressProfile(), 1, 65535);
    if (const Json* name = member(*settings, "name"); name && !name->is_null())
        require(name->is_string() && safeInterfaceName(json::toQString(name->get_ref<const std::string&>())));
}

void checkOutbounds(const Json& document) {
    const Json* outbounds = member(document, "outbounds");
    require(outbounds && outbounds->is_array() && !outbounds->empty() && outbounds->size() <= kMaxOutbounds);
    bool proxyTagged = false;
    for (const Json& outbound : *outbounds) {
        require(outbound.is_object());
        const Json* protocol = member(outbound, "protocol");
        require(protocol && protocol->is_string() &&
                oneOf(kOutboundProtocols, protocol->get_ref<const std::string&>()));
        // A dialer proxy would chain this outbound through another one.
        if (const Json* stream = member(outbound, "streamSettings"); stream && stream->is_object())
            if (const Json* sockopt = member(*stream, "sockopt"); sockopt && sockopt->is_object())
                require(!member(*sockopt, "dialerProxy"));
        if (const Json* tag = member(outbound, "tag"); tag && isText(*tag, "proxy"))
            proxyTagged = true;
    }
    require(proxyTagged);
}

const Json& singleInbound(const Json& document) {
    const Json* inbounds = member(document, "inbounds");
    require(inbounds && inbounds->is_array() && inbounds->size() == 1);
    return inbounds->front();
}

} // namespace

bool safeInterfaceName(const QString& text) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_-]{0,31}")));
    return rule.match(text).hasMatch();
}

void checkXrayServerConfig(const QString& text) {
    require(text.size() >= kMinLength && text.size() <= kMaxLength);
    require(!text.toLower().contains(QLatin1String("allowinsecure")));
    const Json document = decodeObject(text);
    for (auto it = document.begin(); it != document.end(); ++it)
        require(oneOf(kTopLevelKeys, it.key()));
    if (const Json* log = member(document, "log"); log && !log->is_null()) {
        require(log->is_object());
        for (auto it = log->begin(); it != log->end(); ++it)
            require(it.key() == "loglevel");
    }
    checkInbound(document);
    checkOutbounds(document);
    rejectKey(document, 0);
}

QString windowsRuntimeConfig(const QString& text) {
    checkXrayServerConfig(text);
    Json document = decodeObject(text);
    Json& inbound = document["inbounds"][0];
    Json settings = inbound.contains("settings") && inbound["settings"].is_object() ? inbound["settings"]
                                                                                    : Json::object();
    // A null name counts as none: the adapter always gets a usable name.
    if (!settings.contains("name") || settings["name"].is_null())
        settings["name"] = kDefaultTunName;
    settings["gateway"] = Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"});
    settings["dns"] = Json::array({kTunDnsAddress});
    settings["autoSystemRoutingTable"] = Json::array({"0.0.0.0/0", "::/0"});
    settings["autoOutboundsInterface"] = "auto";
    inbound["settings"] = std::move(settings);
    const QString patched = QString::fromUtf8(json::dump(document));
    checkXrayServerConfig(patched);
    return patched;
}

QString windowsRuntimeInterfaceName(const QString& text) {
    const Json document = decodeObject(text);
    const Json* settings = member(singleInbound(document), "settings");
    const Json* name = settings ? member(*settings, "name") : nullptr;
    require(name && name->is_string());
    QString value = json::toQString(name->get_ref<const std::string&>());
    require(safeInterfaceName(value));
    return value;
}

} // namespace zm::vpn
