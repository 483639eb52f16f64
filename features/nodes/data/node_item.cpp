/*
 * Reads three families of lines from the service's JSON into one NodeItem type: own nodes, egress
 * lines and the lines with a "w" id. Each list goes through parseList, which checks its shape and
 * the uniqueness of ids and hands each entry to the family's own parser. The parsers are strict:
 * one bad or contradictory entry throws and the whole list is refused. For the last two families
 * the service's availability is then combined with what this device supports.
 */
#include "features/nodes/data/node_item.h"

#include "platform/vpn/profiles/egress_profile.h"
#include "platform/vpn/profiles/vpn_validators.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace zm::nodes {
namespace {

using json::Json;
using json::ObjectReader;

const QString kNodeInvalid = QStringLiteral("节点资料无效");
const QString kNodeProtocols = QStringLiteral("节点协议无效");
const QString kNodeLoad = QStringLiteral("节点负载资料无效");
const QString kNodeState = QStringLiteral("节点可用状态不一致");
const QString kLineInvalid = QStringLiteral("线路资料无效");

// Limits for the input: entries in one list, and the largest user count accepted for online or
// capacity figures.
constexpr qsizetype kMaxListEntries = 1000;
constexpr qint64 kMaxUsers = 1'000'000;

constexpr std::array kNodeProtocolNames{"VLESS_REALITY", "TROJAN", "SHADOWSOCKS_2022", "WIREGUARD",
                                        "HYSTERIA2"};
constexpr std::array kEgressProtocolNames{"SOCKS5", "HTTP",  "HTTPS", "SHADOWSOCKS",
                                          "TROJAN", "VLESS", "VMESS", "HYSTERIA2"};
constexpr std::array kQuentaRegions{"ASIA", "EUROPE", "AMERICAS", "OCEANIA", "OTHER"};

template <std::size_t N> bool oneOf(const QString& text, const std::array<const char*, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return text == QLatin1String(n); });
}

bool twoLetterCode(const QString& text) {
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
    return rule.match(text).hasMatch();
}

// Probe hosts are names or address literals; nothing else may reach a socket.
bool probeHostText(const QString& text) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9:._-]{1,255}")));
    return rule.match(text).hasMatch();
}

// Covers U+0000 to U+001F, so a tab or a line break in a name is refused.
bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

void require(bool condition, const QString& message) {
    if (!condition)
        throw FormatError(message);
}

// A text member of min..max UTF-16 code units without control characters.
QString plainText(const ObjectReader& r, std::string_view key, int min, int max) {
    QString text = r.text(key, min, max);
    if (hasControl(text))
        r.fail();
    return text;
}

// A missing key and a JSON null both give nullopt; a value that is present must pass the same
// checks as a required text.
std::optional<QString> optionalPlainText(const ObjectReader& r, std::string_view key, int min, int max) {
    if (!r.hasNonNull(key))
        return std::nullopt;
    return plainText(r, key, min, max);
}

struct Probe {
    QString host;
    int port = 0;
};

Probe readProbe(const ObjectReader& r) {
    // The inner reader takes over the outer one's message, so a bad probe is reported as a fault
    // of the entry it belongs to.
    const ObjectReader probe(r.object("probe"), r.message());
    Probe p;
    p.host = probe.text("host", 1, 255);
    if (!probeHostText(p.host))
        probe.fail();
    // The range is checked before the cast, so the value fits an int.
    p.port = int(probe.integer("port", 1, 65535));
    return p;
}

// Outside demo mode the id must be a canonical positive decimal; demo ids may be any plain text of
// 1 to 64 units.
QString readOwnNodeId(const ObjectReader& r, bool demo) {
    const QString id = plainText(r, "id", 1, 64);
    if (!demo && !vpn::isCanonicalPositiveDecimal(id))
        r.fail();
    return id;
}

// Refuses the list on an unknown or repeated name instead of skipping it, so a list that passes
// holds at most the five known names, plus "MOCK" in demo mode. An empty list passes here, and
// NodeItem::fromJson decides whether it fits the node's state.
QStringList readOwnNodeProtocols(const Json& list, bool demo) {
    require(list.size() <= 64, kNodeProtocols);
    QStringList protocols;
    for (const Json& entry : list) {
        require(entry.is_string(), kNodeProtocols);
        // get_ref needs the string check above, because it throws the JSON library's own error on
        // another type.
        const QString name = json::toQString(entry.get_ref<const std::string&>());
        const bool known = oneOf(name, kNodeProtocolNames) || (demo && name == QLatin1String("MOCK"));
        require(known && !protocols.contains(name), kNodeProtocols);
        protocols.push_back(name);
    }
    return protocols;
}

// A missing list, a value of another kind or more than 1000 entries.
const Json& entryList(const Json& data, std::string_view key, const QString& message) {
    // This check comes before find, so that data of another kind fails with the given message.
    require(data.is_object(), message);
    const auto it = data.find(key);
    require(it != data.end() && it->is_array() && qsizetype(it->size()) <= kMaxListEntries, message);
    // The result refers into data and is valid only as long as data is.
    return *it;
}

// The shared loop of the three lists. It keeps the service's order and returns either all entries
// or none: an exception from any check or from parse drops what was read so far. The three
// messages tell apart a bad list, an entry that is not an object and a repeated id.
template <typename Parse>
NodeList parseList(const Json& data, std::string_view key, const QString& listMessage,
                   const QString& entryMessage, const QString& duplicateMessage, Parse parse) {
    const Json& list = entryList(data, key, listMessage);
    NodeList items;
    items.reserve(list.size());
    QSet<QString> seen;
    for (const Json& entry : list) {
        require(entry.is_object(), entryMessage);
        NodeItem item = parse(entry);
        // Ids are unique within one list only; the three lists are not compared with each other.
        require(!seen.contains(item.id), duplicateMessage);
        seen.insert(item.id);
        items.push_back(std::move(item));
    }
    return items;
}

// For the families that may be unusable on this device: the service's
// availability and our support together.
void applyAvailability(NodeItem& item, bool serviceAvailable, bool supported,
                       std::optional<QString> serviceReason) {
    // Both must hold. A line the service offers but this device cannot use gets "PLATFORM"; one
    // the service itself withholds keeps the service's reason, even when it is unsupported too.
    // The callers make sure that a withheld line has a reason, so an item is either available or
    // has a lockedReason.
    item.available = serviceAvailable && supported;
    if (item.available)
        item.lockedReason.reset();
    else if (serviceAvailable)
        item.lockedReason = QStringLiteral("PLATFORM");
    else
        item.lockedReason = std::move(serviceReason);
}

} // namespace

// Needs both figures and a capacity above 0, so 50 of 50 is full while an unknown count or a
// capacity of 0 is not. Egress lines carry no online count and are therefore not reported as full.
bool NodeItem::isFull() const {
    return capacityUsers && onlineCount && *capacityUsers > 0 && *onlineCount >= *capacityUsers;
}

QString NodeItem::unavailableLabel() const {
    static const std::array<std::pair<const char*, const char*>, 6> labels{{
        {"TIER", "需要更高等级套餐"},
        {"MAINTENANCE", "维护中"},
        {"OFFLINE", "节点暂时离线"},
        {"NOT_READY", "节点准备中"},
        {"PROTOCOL_UNSUPPORTED", "当前版本不支持该线路协议"},
        {"PLATFORM", "当前设备暂不支持该线路类型"},
    }};
    // No reason, or one missing from the table, ends at the general text below, so a new reason
    // from the service needs no change here to be shown.
    if (lockedReason)
        for (const auto& [reason, label] : labels)
            if (*lockedReason == QLatin1String(reason))
                return QString::fromUtf8(label);
    return QStringLiteral("节点暂不可用");
}

// Reads one own node. Several readers are opened on the same object, differing only in the message
// they fail with, so the order of the blocks decides which message appears when several things are
// wrong.
NodeItem NodeItem::fromJson(const Json& value, bool demo) {
    const ObjectReader r(value, kNodeInvalid);
    NodeItem item;
    item.id = readOwnNodeId(r, demo);
    item.name = plainText(r, "name", 1, 64);
    item.countryCode = r.text("country_code");
    if (!twoLetterCode(item.countryCode))
        r.fail();
    item.region = plainText(r, "region", 1, 32);
    const bool available = r.boolean("available");
    item.isRecommended = r.boolean("is_recommended");
    // Only the array type is checked here, under the general message; the names are checked
    // further down under the protocol message. The reference points into value.
    const Json& protocolList = r.array("protocols");
    item.city = r.optionalText("city", 0, 64).value_or(QString());

    item.protocols = readOwnNodeProtocols(protocolList, demo);

    const ObjectReader counts(value, kNodeLoad);
    // Both counts are checked for each node but stored only for an available one.
    const auto onlineCount = counts.optionalInteger("online_count", 0, kMaxUsers);
    const auto capacityUsers = counts.optionalInteger("capacity_users", 0, kMaxUsers);
    const auto saturated = counts.optionalBoolean("saturated");

    const ObjectReader state(value, kNodeState);
    const auto lockedReason = optionalPlainText(state, "locked_reason", 1, 32);
    const auto load = state.optionalInteger("load", 0, 100);
    if (available) {
        // An available node must have a load, at least one protocol and a probe, and must not give
        // a locked reason.
        require(!lockedReason && load && !item.protocols.isEmpty(), kNodeState);
        const Probe probe = readProbe(state);
        item.host = probe.host;
        item.port = probe.port;
        item.load = load;
        item.onlineCount = onlineCount;
        item.capacityUsers = capacityUsers;
        item.saturated = saturated;
    } else {
        // An unavailable node must have none of probe, load and protocols. Its locked reason may
        // be missing, in which case unavailableLabel gives the general text.
        require(!state.hasNonNull("probe") && !load && item.protocols.isEmpty(), kNodeState);
        item.lockedReason = lockedReason;
    }
    item.available = available;
    return item;
}

// Reads one egress line. `supported` says whether this device can use the family; it changes the
// resulting availability, not which input is accepted.
NodeItem NodeItem::fromEgressJson(const Json& value, bool supported) {
    const ObjectReader r(value, kLineInvalid);
    r.requireKeys({"id", "name", "country_code", "city", "region", "protocol", "supports_udp", "available",
                   "locked_reason"},
                  {"capacity_users"});
    NodeItem item;
    item.capacityUsers = r.optionalInteger("capacity_users", 0, kMaxUsers);
    item.id = r.text("id");
    if (!vpn::validEgressId(item.id))
        r.fail();
    item.name = plainText(r, "name", 1, 64);
    item.countryCode = r.text("country_code");
    // Unlike an own node, an egress line may have an empty country code, which countryName shows
    // as "未标注地区". City and region may be empty as well.
    if (!item.countryCode.isEmpty() && !twoLetterCode(item.countryCode))
        r.fail();
    item.city = plainText(r, "city", 0, 64);
    item.region = plainText(r, "region", 0, 32);
    const QString protocol = r.text("protocol", 0, 32);
    item.supportsUdp = r.boolean("supports_udp");
    const bool available = r.boolean("available");
    const auto lockedReason = optionalPlainText(r, "locked_reason", 1, 32);
    // Exactly one of the two must hold: available without a reason, or unavailable with one.
    require(available != lockedReason.has_value(), kLineInvalid);
    // The protocol name must be a known one only when the service offers the line; for a withheld
    // line any text of up to 32 units passes and is not kept.
    if (available)
        require(oneOf(protocol, kEgressProtocolNames), kLineInvalid);

    applyAvailability(item, available, supported, lockedReason);
    // The protocol is kept only for a line that is usable here, so an unsupported one ends with an
    // empty list.
    if (item.available)
        item.protocols = QStringList{protocol};
    return item;
}

// Reads one line whose id is "w" followed by a canonical positive decimal, such as "w12". Country
// and region are both required, and the region must be one of five fixed names.
NodeItem NodeItem::fromQuentaVPNJson(const Json& value, bool supported) {
    const ObjectReader r(value, kLineInvalid);
    r.requireExactKeys({"id", "name", "country_code", "region", "available", "locked_reason", "probe"});
    NodeItem item;
    item.id = r.text("id");
    if (!item.id.startsWith(QLatin1Char('w')) || !vpn::isCanonicalPositiveDecimal(item.id.mid(1)))
        r.fail();
    item.name = plainText(r, "name", 1, 64);
    item.countryCode = r.text("country_code");
    item.region = r.text("region");
    if (!twoLetterCode(item.countryCode) || !oneOf(item.region, kQuentaRegions))
        r.fail();
    const bool available = r.boolean("available");
    const auto lockedReason = optionalPlainText(r, "locked_reason", 1, 32);
    std::optional<Probe> probe;
    if (available) {
        // An available line needs a valid probe, checked even when this device does not support
        // the family and the probe is then dropped.
        require(!lockedReason, kLineInvalid);
        probe = readProbe(r);
    } else {
        // A withheld line must give a reason, and its probe must be present as an explicit null.
        require(lockedReason && r.at("probe").is_null(), kLineInvalid);
    }

    applyAvailability(item, available, supported, lockedReason);
    // Reading the probe is valid here: item.available implies that the service offered the line,
    // and then readProbe has filled it.
    if (item.available) {
        item.host = probe->host;
        item.port = probe->port;
        item.protocols = QStringList{QStringLiteral("WIREGUARD")};
    }
    return item;
}

// Demo mode loosens just two rules for the entries: the form of the id and the extra "MOCK"
// protocol.
NodeList parseNodes(const Json& data, bool demo) {
    return parseList(data, "nodes", QStringLiteral("节点列表不完整"), kNodeInvalid,
                     QStringLiteral("节点编号重复"),
                     [demo](const Json& entry) { return NodeItem::fromJson(entry, demo); });
}

// One `supported` value applies to the whole list, so on an unsupported device each line is still
// parsed and returned, but none as available.
NodeList parseEgress(const Json& data, bool supported) {
    return parseList(data, "egress", QStringLiteral("线路列表不完整"), kLineInvalid,
                     QStringLiteral("线路编号重复"),
                     [supported](const Json& entry) { return NodeItem::fromEgressJson(entry, supported); });
}

NodeList parseQuentaVPN(const Json& data, bool supported) {
    return parseList(
        data, "lines", QStringLiteral("线路列表不完整"), kLineInvalid, QStringLiteral("线路编号重复"),
        [supported](const Json& entry) { return NodeItem::fromQuentaVPNJson(entry, supported); });
}

} // namespace zm::nodes
