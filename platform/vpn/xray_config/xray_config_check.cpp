/*
 * Admits or refuses an Xray configuration text and turns an admitted one into the form used on
 * Windows. The check runs from cheap to thorough: length, a search of the raw text, parsing, the
 * top-level names, the inbound and outbounds, then a walk over the whole tree. The patch runs that
 * check, edits a freshly parsed copy and checks the result again, so its output obeys the same
 * rules as its input. The adapter name is read back from a patched text. Nothing is kept between
 * calls, and a broken rule surfaces as a FormatError.
 */
#include "platform/vpn/xray_config/xray_config_check.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/xray_config/xray_members.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace zm::vpn {
namespace {

using json::Json;

// Counted in UTF-16 units of the QString, not in UTF-8 bytes.
constexpr qsizetype kMinLength = 2;
constexpr qsizetype kMaxLength = 262'144;
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxOutbounds = 8;

// Entries must stay in folded, lower-case form, because oneOfNames folds only the name it is
// given.
constexpr std::array<std::string_view, 7> kTopLevelKeys{"log",     "dns",   "inbounds", "outbounds",
                                                        "routing", "stats", "policy"};
constexpr std::array<std::string_view, 10> kOutboundProtocols{
    "socks", "http", "shadowsocks", "trojan", "vless", "vmess", "hysteria", "freedom", "blackhole", "dns"};

// Every rule broken here gives the same message, so the error does not tell which one it was.
[[noreturn]] void refuse() {
    throw FormatError(engine_message::invalidEgressProfile());
}

void require(bool rule) {
    if (!rule)
        refuse();
}

// Compares exactly, letter case included: "vless" is found among the protocols, "VLESS" is not.
template <std::size_t N> bool oneOf(const std::array<std::string_view, N>& allowed, std::string_view value) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool isText(const Json& value, std::string_view expected) {
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

const Json* member(const Json& object, std::string_view key) {
    return xrayMember(object, key);
}

// Certificate checks turned off, however the word is written.
bool mentionsInsecure(const std::string& text) {
    return foldedXrayName(text).contains(QLatin1String("allowinsecure"));
}

// Anything but an object at the root is refused, so callers can look up members at once.
Json decodeObject(const QString& text) {
    auto value = json::tryParse(text.toUtf8());
    require(value.has_value() && value->is_object());
    return std::move(*value);
}

// Walks the whole document: no "listen" key anywhere, no object with two
// names the core takes for one, no mention of insecure certificates once
// escapes are decoded, nothing at depth 16 or deeper. The depth bound also
// keeps the walk's recursion short.
void rejectKey(const Json& value, int depth) {
    // The root is depth 0 and each member or element lies one deeper, scalars included; a value at
    // depth 15 passes and one at 16 is refused.
    require(depth < kMaxDepth);
    if (value.is_object()) {
        // The set is new for each object, so a name may recur in nested or sibling objects but not
        // twice in one: "tag" beside "Tag" is refused.
        QSet<QString> names;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString name = foldedXrayName(it.key());
            require(name != QLatin1String("listen") && !names.contains(name) &&
                    !name.contains(QLatin1String("allowinsecure")));
            names.insert(name);
            rejectKey(it.value(), depth + 1);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            rejectKey(element, depth + 1);
    } else if (value.is_string()) {
        require(!mentionsInsecure(value.get_ref<const std::string&>()));
    }
}

bool oneOfNames(std::span<const std::string_view> allowed, const std::string& name) {
    const QString folded = foldedXrayName(name);
    return std::any_of(allowed.begin(), allowed.end(), [&](std::string_view entry) {
        return folded == QLatin1String(entry.data(), qsizetype(entry.size()));
    });
}

void checkInbound(const Json& document) {
    const Json* inbounds = member(document, "inbounds");
    require(inbounds && inbounds->is_array() && inbounds->size() == 1);
    const Json& inbound = inbounds->front();
    require(inbound.is_object());
    const Json* protocol = member(inbound, "protocol");
    require(protocol && isText(*protocol, "tun") && !member(inbound, "listen"));
    const Json* settings = member(inbound, "settings");
    // Absent or null settings are accepted, since the patch later puts an object in their place.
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
        // The value is matched exactly, unlike member names, which are folded.
        require(protocol && protocol->is_string() &&
                oneOf(kOutboundProtocols, protocol->get_ref<const std::string&>()));
        // A dialer proxy or proxy settings would chain this outbound
        // through another one.
        require(!member(outbound, "proxySettings"));
        if (const Json* stream = member(outbound, "streamSettings"); stream && stream->is_object())
            if (const Json* sockopt = member(*stream, "sockopt"); sockopt && sockopt->is_object())
                require(!member(*sockopt, "dialerProxy"));
        if (const Json* tag = member(outbound, "tag"); tag && isText(*tag, "proxy"))
            proxyTagged = true;
    }
    // At least one outbound must carry exactly the tag "proxy"; the others may have another tag or
    // none.
    require(proxyTagged);
}

const Json& singleInbound(const Json& document) {
    const Json* inbounds = member(document, "inbounds");
    require(inbounds && inbounds->is_array() && inbounds->size() == 1);
    return inbounds->front();
}

} // namespace

bool safeInterfaceName(const QString& text) {
    // Anchoring makes the pattern cover the whole text; without it, "my tun" would pass on the
    // strength of "my" alone.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_-]{0,31}")));
    return rule.match(text).hasMatch();
}

void checkXrayServerConfig(const QString& text) {
    require(text.size() >= kMinLength && text.size() <= kMaxLength);
    // Runs before parsing and covers names and values alike.
    require(!text.toCaseFolded().contains(QLatin1String("allowinsecure")));
    const Json document = decodeObject(text);
    for (auto it = document.begin(); it != document.end(); ++it)
        require(oneOfNames(kTopLevelKeys, it.key()));
    if (const Json* log = member(document, "log"); log && !log->is_null()) {
        require(log->is_object());
        // Any other log member is refused, for instance one naming a log file.
        for (auto it = log->begin(); it != log->end(); ++it)
            require(foldedXrayName(it.key()) == QLatin1String("loglevel"));
    }
    checkInbound(document);
    checkOutbounds(document);
    // The lookups above take the first of several matching names while the core takes the last, so
    // their verdict holds only once this walk has ruled such pairs out.
    rejectKey(document, 0);
}

QString windowsRuntimeConfig(const QString& text) {
    checkXrayServerConfig(text);
    Json document = decodeObject(text);
    // The check has just proved there is exactly one inbound and that it is an object, so neither
    // the dereference nor the index can miss.
    Json& inbound = (*xrayMember(document, "inbounds"))[0];
    // Each key written where the core reads it: into a member of another
    // letter case when there is one, so that no second one appears.
    Json& settings = xrayObjectMember(inbound, "settings");
    const auto write = [&settings](const char* key, Json value) {
        Json* existing = xrayMember(settings, key);
        (existing ? *existing : settings[key]) = std::move(value);
    };
    // A null name counts as none: the adapter always gets a usable name.
    if (const Json* name = member(settings, "name"); !name || name->is_null())
        write("name", kDefaultTunName);
    write("gateway", Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"}));
    write("dns", Json::array({kTunDnsAddress}));
    // The two prefixes cover all IPv4 and all IPv6 destinations.
    write("autoSystemRoutingTable", Json::array({"0.0.0.0/0", "::/0"}));
    write("autoOutboundsInterface", "auto");
    const QString patched = QString::fromUtf8(json::dump(document));
    // The added members count toward the length limit, so a text admitted close to it can still be
    // refused here.
    checkXrayServerConfig(patched);
    return patched;
}

// Applies only the rules for the inbound and its name, not the full check; a document without a
// name is refused, so pass the patched text.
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
