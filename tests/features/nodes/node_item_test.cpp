/*
 * Checks the parsers that turn the service's JSON into NodeItem values and lists, along with the
 * label and the full rule a NodeItem derives from its fields. Three factories give one valid
 * object per family, and a test changes a single field of it, so a refusal can only come from that
 * change. The changed object goes through a parser bound by own(), egress() or quenta(), or
 * through a list parser, and the outcome is compared as fields or as the text of the FormatError.
 * The families differ in strictness on purpose of the expectations here, so a rule proved for one
 * must not be carried over to another.
 */
#include "features/nodes/data/node_item.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using zm::test::kNull;
using zm::test::Mutation;
using zm::test::with;
using Json = json::Json;

namespace {

// A fully valid, available node that the refusal tables start from; a mistake in it would make
// every changed copy fail for the wrong reason. The unknown key "extra" belongs to the sample,
// because own nodes must be accepted with keys the parser does not know.
Json ownNode() {
    return Json::parse(R"({"id":"17","name":"东京 01","country_code":"JP","city":"Tokyo","region":"亚洲",
        "available":true,"is_recommended":true,"protocols":["WIREGUARD","TROJAN"],"load":35,
        "online_count":12,"capacity_users":200,"saturated":false,"locked_reason":null,
        "probe":{"host":"jp1.example.net","port":51820},"extra":{"ignored":true}})");
}

// The unavailable counterpart: it has no load, probe or city, and its protocols are empty. It does
// carry an online count, a capacity and a saturated flag, so a parser that kept them for an
// unavailable node would be noticed.
Json offlineNode() {
    return Json::parse(R"({"id":"18","name":"东京 02","country_code":"JP","region":"亚洲","available":false,
        "is_recommended":false,"protocols":[],"locked_reason":"MAINTENANCE","online_count":3,
        "capacity_users":10,"saturated":true})");
}

// The city is empty but present, since this family must name the key. There is no capacity_users,
// which shows that this one is optional; tests add it where they need it.
Json egressLine() {
    return Json::parse(R"({"id":"e42","name":"香港出口","country_code":"HK","city":"","region":"亚洲",
        "protocol":"VLESS","supports_udp":true,"available":true,"locked_reason":null})");
}

// There is no city key because this family refuses one, even when empty. The host is an IPv6
// literal, so the colons must pass the host check and come out unchanged.
Json quentaLine() {
    return Json::parse(
        R"({"id":"w9","name":"Frankfurt","country_code":"DE","region":"EUROPE","available":true,
        "locked_reason":null,"probe":{"host":"2001:db8::1","port":443}})");
}

Json list(const char* key, std::vector<Json> entries) {
    return Json{{key, Json(std::move(entries))}};
}

// Catches FormatError alone, so another exception type escapes and fails the test instead of
// passing for a refusal. When nothing is thrown, the returned marker differs from each expected
// message, and the failed comparison then shows that the input was accepted.
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<accepted>");
}

// Captures the flag by value, because the returned function is used after this call has ended. It
// gives the parser the one-argument form that the expectEach helpers are handed.
auto own(bool demo = false) {
    return [demo](const Json& v) { return NodeItem::fromJson(v, demo); };
}
auto egress(bool supported = true) {
    return [supported](const Json& v) { return NodeItem::fromEgressJson(v, supported); };
}
auto quenta(bool supported = true) {
    return [supported](const Json& v) { return NodeItem::fromQuentaVPNJson(v, supported); };
}

} // namespace

TEST(NodeItem, ReadsTheThreeFamilies) {
    const NodeItem node = NodeItem::fromJson(ownNode(), false);
    EXPECT_EQ(node.id, "17");
    EXPECT_EQ(node.city, "Tokyo");
    // isEgress() is what tells the families apart once parsed: it must be false for own nodes and
    // QuentaVPN lines and true for egress lines.
    EXPECT_TRUE(node.available && node.isRecommended && !node.isEgress());
    EXPECT_EQ(node.host, QStringLiteral("jp1.example.net"));
    EXPECT_EQ(node.port, 51820);
    EXPECT_EQ(node.load, 35);
    EXPECT_EQ(node.protocols, QStringList({"WIREGUARD", "TROJAN"}));
    EXPECT_EQ(node.onlineCount, 12);
    EXPECT_EQ(node.capacityUsers, 200);
    // Compares an optional with false, which holds only if the flag was read: an empty optional
    // does not equal false.
    EXPECT_EQ(node.saturated, false);
    EXPECT_FALSE(node.supportsUdp || node.lockedReason);

    // Counts of a node that is not available are checked but not kept.
    const NodeItem offline = NodeItem::fromJson(offlineNode(), false);
    // Inside || an optional counts as true when it holds a value, whatever the value is. A load
    // kept as 0 or a saturated kept as false would therefore fail here too, which a comparison of
    // numbers could miss.
    EXPECT_FALSE(offline.available || offline.host || offline.port || offline.load);
    EXPECT_FALSE(offline.onlineCount || offline.capacityUsers || offline.saturated);
    EXPECT_EQ(offline.lockedReason, QStringLiteral("MAINTENANCE"));
    EXPECT_EQ(offline.city, "");
    // A null city must read like the absent one above: both give an empty string, so users of the
    // item need no third state.
    EXPECT_EQ(NodeItem::fromJson(with(ownNode(), "city", kNull), false).city, "");

    const NodeItem e = NodeItem::fromEgressJson(with(egressLine(), "capacity_users", 50), true);
    EXPECT_TRUE(e.isEgress() && e.available && !e.isRecommended);
    // The family's single "protocol" string becomes a list of one, the same shape own nodes have.
    EXPECT_EQ(e.protocols, QStringList{"VLESS"});
    EXPECT_EQ(e.supportsUdp, true);
    EXPECT_EQ(e.capacityUsers, 50);
    EXPECT_FALSE(e.host || e.port || e.load || e.onlineCount || e.lockedReason);

    const NodeItem w = NodeItem::fromQuentaVPNJson(quentaLine(), true);
    EXPECT_EQ(w.host, QStringLiteral("2001:db8::1"));
    EXPECT_EQ(w.port, 443);
    // The sample names no protocol at all; the parser itself fills in WIREGUARD for an available
    // line of this family.
    EXPECT_EQ(w.protocols, QStringList{"WIREGUARD"});
    EXPECT_EQ(w.city, "");
    EXPECT_FALSE(w.isEgress() || w.isRecommended || w.supportsUdp);
}

TEST(NodeItem, UnsupportedFamilyIsLockedForThePlatform) {
    // The JSON says available with a null reason, so the false flag alone must lock the line, set
    // PLATFORM and empty the protocols.
    const NodeItem e = NodeItem::fromEgressJson(egressLine(), false);
    EXPECT_FALSE(e.available);
    EXPECT_EQ(e.lockedReason, QStringLiteral("PLATFORM"));
    EXPECT_TRUE(e.protocols.isEmpty());
    EXPECT_EQ(e.unavailableLabel(), "当前设备暂不支持该线路类型");

    const NodeItem w = NodeItem::fromQuentaVPNJson(quentaLine(), false);
    // The sample has a valid probe, yet host and port must stay unset: a line locked for the
    // platform looks like any unavailable one.
    EXPECT_FALSE(w.available || w.host || w.port);
    EXPECT_EQ(w.lockedReason, QStringLiteral("PLATFORM"));
    EXPECT_TRUE(w.protocols.isEmpty());

    // The service's own reason wins over the platform when it is locked anyway.
    const Json locked = with(with(quentaLine(), "available", false), "probe", kNull);
    // The probe had to be made null along with available, as an unavailable line with a probe is
    // refused and there would be no item whose reason could be read.
    EXPECT_EQ(NodeItem::fromQuentaVPNJson(with(locked, "locked_reason", "TIER"), false).lockedReason,
              QStringLiteral("TIER"));
}

TEST(NodeItem, UnavailableLabelsAndTheFullRule) {
    // Reasons are matched exactly, case included: "TIER" has its own label, while "tier", an
    // unknown reason and no reason all get the general one. A new reason from the service thus
    // still shows a text.
    const std::vector<std::pair<std::optional<QString>, QString>> labels{
        {"TIER", "需要更高等级套餐"},
        {"MAINTENANCE", "维护中"},
        {"OFFLINE", "节点暂时离线"},
        {"NOT_READY", "节点准备中"},
        {"PROTOCOL_UNSUPPORTED", "当前版本不支持该线路协议"},
        {"PLATFORM", "当前设备暂不支持该线路类型"},
        {"tier", "节点暂不可用"},
        {"SOMETHING_NEW", "节点暂不可用"},
        {std::nullopt, "节点暂不可用"},
    };
    for (const auto& [reason, label] : labels) {
        NodeItem item;
        item.lockedReason = reason;
        EXPECT_EQ(item.unavailableLabel(), label) << reason.value_or("none").toStdString();
    }

    // Full needs both counts, a capacity above zero, and online at or over capacity. So 50 of 50
    // and 51 of 50 are full and 49 of 50 is not; 5 of 0 is not full either, because a capacity of
    // zero means that none was given.
    struct Load {
        std::optional<qint64> online, capacity;
        bool full;
    };
    for (const Load& c : std::vector<Load>{{50, 50, true},
                                           {51, 50, true},
                                           {49, 50, false},
                                           {0, 0, false}, // no capacity given
                                           {5, 0, false},
                                           {std::nullopt, 50, false},
                                           {50, std::nullopt, false}}) {
        NodeItem item;
        item.onlineCount = c.online;
        item.capacityUsers = c.capacity;
        // The -1 only marks a missing count in the failure text; it takes no part in the rule.
        EXPECT_EQ(item.isFull(), c.full) << c.online.value_or(-1) << "/" << c.capacity.value_or(-1);
    }
}

TEST(NodeItem, OwnNodeRejectsEachViolationWithItsMessage) {
    // An id is a string of ASCII decimal digits with no sign, space or leading zero, from 1 up to
    // the largest signed 64-bit value. 9223372036854775808 is one above that and must be refused,
    // not wrapped; the number 17 fails for not being a string. A name of 65 characters or a region
    // of 33 is too long, and control characters are refused in both.
    const std::vector<Mutation> invalid{
        {"id", "0"},
        {"id", "007"},
        {"id", "+1"},
        {"id", " 1"},
        {"id", "1 "},
        {"id", "1\n"},
        {"id", "9223372036854775808"},
        {"id", "e1"},
        {"id", 17},
        {"id", std::nullopt},
        {"id", "１７"}, // full-width digits are not decimal here
        {"name", ""},
        {"name", QString(65, 'n').toStdString()},
        {"name", "a\tb"},
        {"name", kNull},
        {"country_code", "jp"},
        {"country_code", "JPN"},
        {"country_code", ""},
        {"country_code", "ＪＰ"},
        {"region", ""},
        {"region", QString(33, 'r').toStdString()},
        {"region", "亚\u0001洲"},
        {"available", "true"},
        {"available", 1},
        {"is_recommended", std::nullopt},
        {"protocols", "WIREGUARD"},
        {"protocols", std::nullopt},
        {"city", 5},
        {"city", QString(65, 'c').toStdString()},
    };
    test::expectEachRejected(ownNode(), invalid, "节点资料无效", own());

    // Each entry alone is a valid protocol name, so the refusal comes from the list as a whole.
    std::vector<Json> sixtyFive;
    for (int i = 0; i < 65; ++i)
        sixtyFive.push_back("WIREGUARD");
    // Protocol faults have a message of their own. Names are case-sensitive and may not repeat,
    // and MOCK is refused here because own() parses outside demo mode.
    test::expectEachRejected(ownNode(),
                             {{"protocols", Json::array({"WIREGUARD", "WIREGUARD"})},
                              {"protocols", Json::array({"wireguard"})},
                              {"protocols", Json::array({"MOCK"})},
                              {"protocols", Json::array({1})},
                              {"protocols", Json(sixtyFive)}},
                             "节点协议无效", own());

    // Counts must be JSON integers: 12.0 is refused although it has no fraction, and 1'000'001 is
    // over the limit. The flag must be a real boolean, so 0 does not stand for false.
    test::expectEachRejected(ownNode(),
                             {{"online_count", -1},
                              {"online_count", 1'000'001},
                              {"online_count", 12.0},
                              {"capacity_users", "200"},
                              {"saturated", 0}},
                             "节点负载资料无效", own());

    // Here the fields contradict "available": such a node needs an integer load of at most 100, at
    // least one protocol, no locked reason, and a probe with both host and port. The port runs
    // from 1 to 65535. The host is limited to 255 characters and excludes spaces, slashes, line
    // breaks and non-ASCII letters.
    test::expectEachRejected(ownNode(),
                             {{"load", std::nullopt},
                              {"load", kNull},
                              {"load", 101},
                              {"load", 35.0},
                              {"locked_reason", "TIER"},
                              {"protocols", Json::array()},
                              {"probe", std::nullopt},
                              {"probe", Json{{"host", "jp1.example.net"}}},
                              {"probe", Json{{"host", "jp1.example.net"}, {"port", 0}}},
                              {"probe", Json{{"host", "jp1.example.net"}, {"port", 65536}}},
                              {"probe", Json{{"host", "jp1.example.net"}, {"port", 443.0}}},
                              {"probe", Json{{"host", "jp1.example.net\n"}, {"port", 443}}},
                              {"probe", Json{{"host", "jp1 example"}, {"port", 443}}},
                              {"probe", Json{{"host", "jp1/../x"}, {"port", 443}}},
                              {"probe", Json{{"host", "日本.example"}, {"port", 443}}},
                              {"probe", Json{{"host", ""}, {"port", 443}}},
                              {"probe", Json{{"host", std::string(256, 'h')}, {"port", 443}}}},
                             "节点可用状态不一致", own());
    // The rule reversed: an unavailable node may have no protocols, probe or load. A load of 0 is
    // refused because a number is there, not for its size. A reason, when given, must be a
    // non-empty string without control characters, and 33 characters are too many.
    test::expectEachRejected(offlineNode(),
                             {{"protocols", Json::array({"WIREGUARD"})},
                              {"probe", Json{{"host", "x"}, {"port", 1}}},
                              {"load", 0},
                              {"locked_reason", ""},
                              {"locked_reason", QString(33, 'R').toStdString()},
                              {"locked_reason", "A\u001fB"},
                              {"locked_reason", 1}},
                             "节点可用状态不一致", own());

    // The other side of the limits above: the largest id, a 255-character host and ports 1 and
    // 65535 must pass. Unknown keys inside the probe are tolerated, as they are in the node
    // itself.
    test::expectEachAccepted(ownNode(),
                             {{"id", "9223372036854775807"},
                              {"id", "1"},
                              {"city", ""},
                              {"city", "a\tb"}, // the city's characters are not checked
                              {"city", std::nullopt},
                              {"online_count", kNull},
                              {"saturated", std::nullopt},
                              {"probe", Json{{"host", std::string(255, 'h')}, {"port", 65535}}},
                              {"probe", Json{{"host", "a-b_c.d:1"}, {"port", 1}, {"extra", 1}}}},
                             own());
    // An own node may be unavailable without a reason and then gets the general label; the two
    // line families refuse that.
    test::expectEachAccepted(offlineNode(), {{"probe", kNull}, {"load", kNull}, {"locked_reason", kNull}},
                             own());
}

TEST(NodeItem, DemoModeAdmitsAnyIdAndTheMockProtocol) {
    const Json demo = with(with(ownNode(), "id", "demo-tokyo"), "protocols", Json::array({"MOCK"}));
    EXPECT_EQ(NodeItem::fromJson(demo, true).id, "demo-tokyo");
    // The sample breaks two rules outside demo mode, the id and the protocol. Getting the id's
    // message shows that the id is checked first; swapping the checks would change this text.
    EXPECT_EQ(messageOf([&] { NodeItem::fromJson(demo, false); }), "节点资料无效");
    // Demo mode relaxes the form of the id, not its characters: the control character U+0007 is
    // still refused.
    EXPECT_EQ(messageOf([&] { NodeItem::fromJson(with(demo, "id", "a\u0007"), true); }), "节点资料无效");
}

TEST(NodeItem, EgressLineRejectsEachViolation) {
    const Json offline = with(with(egressLine(), "available", false), "locked_reason", "OFFLINE");
    // Stricter than an own node: an unknown key is refused, and city, supports_udp and
    // locked_reason must be present. The id is "e" and up to 19 digits without a leading zero, so
    // the 20 digits of e12345678901234567890 are too many. WIREGUARD, valid for own nodes, is not
    // accepted for an available line here.
    test::expectEachRejected(egressLine(),
                             {{"extra", 1},
                              {"locked_reason", std::nullopt},
                              {"city", std::nullopt},
                              {"supports_udp", std::nullopt},
                              {"capacity_users", -1},
                              {"capacity_users", 1'000'001},
                              {"capacity_users", 5.0},
                              {"id", "e0"},
                              {"id", "e01"},
                              {"id", "e"},
                              {"id", "e12345678901234567890"},
                              {"id", "E1"},
                              {"id", "e1\n"},
                              {"id", "42"},
                              {"name", ""},
                              {"name", "a\rb"},
                              {"country_code", "hk"},
                              {"country_code", "H"},
                              {"city", kNull},
                              {"city", "a\nb"},
                              {"city", QString(65, 'c').toStdString()},
                              {"region", QString(33, 'r').toStdString()},
                              {"protocol", QString(33, 'P').toStdString()},
                              {"protocol", "WIREGUARD"},
                              {"protocol", "vless"},
                              {"supports_udp", "yes"},
                              {"available", kNull},
                              {"locked_reason", "OFFLINE"}},
                             "线路资料无效", egress());
    // An unavailable line must say why: neither null nor an empty reason will do.
    test::expectEachRejected(offline, {{"locked_reason", kNull}, {"locked_reason", ""}}, "线路资料无效",
                             egress());

    // Country and region may be empty here, which an own node does not allow. A capacity of 0 or
    // null is valid input, and isFull() then answers false.
    test::expectEachAccepted(egressLine(),
                             {{"id", "e1"},
                              {"id", "e9"},
                              {"id", "e1234567890123456789"},
                              {"country_code", ""},
                              {"region", ""},
                              {"capacity_users", kNull},
                              {"capacity_users", 0}},
                             egress());
    // An unavailable line may carry a protocol this client does not know.
    const NodeItem item = NodeItem::fromEgressJson(with(offline, "protocol", "NEW_THING"), true);
    EXPECT_FALSE(item.available);
    // The unknown name is not passed on; callers see an empty list and the service's reason, not a
    // protocol they cannot use.
    EXPECT_TRUE(item.protocols.isEmpty());
    EXPECT_EQ(item.lockedReason, QStringLiteral("OFFLINE"));
    EXPECT_EQ(item.unavailableLabel(), "节点暂时离线");
}

TEST(NodeItem, QuentaVPNLineRejectsEachViolation) {
    // Three changes are needed at once, because an unavailable line is only valid with a reason
    // and a null probe.
    const Json offline =
        with(with(with(quentaLine(), "available", false), "locked_reason", "OFFLINE"), "probe", kNull);
    // All keys of the sample are required and no others are allowed, so even an empty city is
    // refused. The region comes from a fixed, case-sensitive set, and the country may not be
    // empty, unlike for egress lines.
    test::expectEachRejected(quentaLine(),
                             {{"extra", 1},
                              {"probe", std::nullopt},
                              {"locked_reason", std::nullopt},
                              {"city", ""},
                              {"id", "w0"},
                              {"id", "w01"},
                              {"id", "w"},
                              {"id", "w+1"},
                              {"id", "w9223372036854775808"},
                              {"id", "9"},
                              {"id", "W9"},
                              {"name", QString(65, 'n').toStdString()},
                              {"country_code", ""},
                              {"region", "europe"},
                              {"region", "ANTARCTICA"},
                              {"available", "true"},
                              {"locked_reason", "TIER"},
                              {"probe", kNull},
                              {"probe", Json{{"host", "a b"}, {"port", 443}}},
                              {"probe", Json{{"host", "x.example"}, {"port", 443.0}}},
                              {"probe", Json{{"host", "x.example"}}}},
                             "线路资料无效", quenta());
    // The length 3 keeps the zero byte in the string. Without it the text would end after "A", and
    // the check for control characters would go untested.
    test::expectEachRejected(offline,
                             {{"locked_reason", kNull},
                              {"probe", Json{{"host", "x.example"}, {"port", 443}}},
                              {"locked_reason", std::string("A\0B", 3)}},
                             "线路资料无效", quenta());
    test::expectEachAccepted(quentaLine(), {{"id", "w9223372036854775807"}, {"region", "OTHER"}}, quenta());
    // Shows that the offline sample itself is valid, so the refusals above come from their single
    // changes.
    EXPECT_NO_THROW(NodeItem::fromQuentaVPNJson(offline, true));
}

TEST(NodeLists, LimitsShapesAndDuplicates) {
    // The parser call is wrapped whole, so that one table can cover three parsers with different
    // arguments.
    struct Case {
        const char* what;
        std::function<void()> parse;
        QString message;
    };
    const auto ownList = [](std::vector<Json> entries) { return list("nodes", std::move(entries)); };
    // Ids run from 1 to 1000 without repeats; with equal ids the duplicate check would answer in
    // place of the size limit.
    std::vector<Json> thousand;
    for (int i = 1; i <= 1000; ++i)
        thousand.push_back(with(ownNode(), "id", std::to_string(i)));
    std::vector<Json> thousandOne = thousand;
    thousandOne.push_back(with(ownNode(), "id", "1001"));

    // One bad entry refuses the whole list with that entry's own message, while a missing,
    // mistyped or oversized list has a message for the list. Egress is looked up under "egress"
    // and QuentaVPN under "lines"; the missing-list cases pass the other family's key.
    const std::vector<Case> cases{
        {"no list", [] { parseNodes(Json::object(), false); }, "节点列表不完整"},
        {"null list",
         [] {
             parseNodes(Json{{"nodes", nullptr}}, false);
         },
         "节点列表不完整"},
        {"object list",
         [] {
             parseNodes(Json{{"nodes", Json::object()}}, false);
         },
         "节点列表不完整"},
        {"1001 nodes", [&] { parseNodes(ownList(thousandOne), false); }, "节点列表不完整"},
        {"node not an object",
         [&] {
             parseNodes(ownList({ownNode(), "17"}), false);
         },
         "节点资料无效"},
        {"node twice",
         [&] {
             // The ids are 17, 18 and 17: the repeat is not next to its twin, so comparing
             // neighbours would not find it.
             parseNodes(ownList({ownNode(), offlineNode(), ownNode()}), false);
         },
         "节点编号重复"},
        {"bad node",
         [&] {
             parseNodes(ownList({ownNode(), with(offlineNode(), "load", 1)}), false);
         },
         "节点可用状态不一致"},
        {"no egress list",
         [] {
             parseEgress(Json{{"lines", Json::array()}}, true);
         },
         "线路列表不完整"},
        {"egress not an object", [] { parseEgress(list("egress", {Json::array()}), true); }, "线路资料无效"},
        {"egress twice",
         [] {
             parseEgress(list("egress", {egressLine(), egressLine()}), true);
         },
         "线路编号重复"},
        {"no quenta list",
         [] {
             parseQuentaVPN(Json{{"egress", Json::array()}}, true);
         },
         "线路列表不完整"},
        {"quenta not an object", [] { parseQuentaVPN(list("lines", {nullptr}), true); }, "线路资料无效"},
        {"quenta twice",
         [] {
             parseQuentaVPN(list("lines", {quentaLine(), quentaLine()}), true);
         },
         "线路编号重复"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.parse), c.message) << c.what;

    // The limit is inclusive: 1000 entries pass and 1001 do not.
    EXPECT_EQ(parseNodes(ownList(thousand), false).size(), 1000u);
    // An empty list is a valid answer, unlike a missing one, and other keys beside it are ignored.
    EXPECT_TRUE(parseNodes(Json{{"nodes", Json::array()}, {"server_time", 1}}, false).empty());
    const NodeList lines =
        parseQuentaVPN(list("lines", {quentaLine(), with(quentaLine(), "id", "w10")}), true);
    // Asserted, not just expected, because the next check reads the second element.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].id, "w10");
}
