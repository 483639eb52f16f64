/*
 * Checks that a service answer in JSON becomes a WireGuardProfile only if its shape, fields and
 * expiry all hold, and that it is refused otherwise. The fixture builds a valid answer, and the
 * tests change one thing in it and parse it again, so a refusal can be traced to that change.
 * Own-node answers go through parse together with the device's key, while leased-line answers go
 * through parseIssued and bring a private key with them. Times are written on the service's clock,
 * a fixed offset ahead of the virtual one, and the same offset is given to the parser to undo it.
 * The last test calls the validators directly, without an answer.
 */
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/profiles/wireguard_profile.h"

#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "tests/platform/vpn/refusal.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zm;
using namespace zm::vpn;
using json::Json;

namespace {

// The device key goes in as an argument and the server key stands in the answer. They have to
// differ: an answer that names the device's own key as the server's is refused.
const QString kDeviceKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
const QString kServerKey = QStringLiteral("ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=");
const QString kIssuedKey = QStringLiteral("ycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+g=");
const QString kIdentity = QStringLiteral("A1234567:dev_01-x");
constexpr qint64 kOffset = 60; // the service's clock runs a minute ahead

std::string utf8(const QString& text) {
    return text.toStdString();
}

class WireGuardProfileTest : public ::testing::Test {
protected:
    // The tests do not advance this clock, so the time an answer is written and the time it is
    // parsed are the same and expiries can be compared exactly.
    VirtualClock clock;

    // A written time `seconds` after the service's now.
    std::string serviceTime(qint64 seconds) const {
        // With seconds at 300 the text lies 360 s after the local now. The parser takes the 60 s
        // offset off again, which leaves a local expiry of now plus 300 s.
        return utf8(clock.utcNow().addSecs(kOffset + seconds).toString(Qt::ISODate));
    }

    // This is the valid own-node answer: one profile with one outbound, and an empty list of
    // unavailable nodes. Its node_id matches the default nodeId of parse, so changing one without
    // the other gives a refusal.
    Json response() const {
        return {
            {"expires_at", serviceTime(300)},
            {"profiles",
             Json::array({{{"node_id", "42"},
                           {"outbounds", Json::array({{{"protocol", "WIREGUARD"},
                                                       {"endpoint", "vpn.example.com:51820"},
                                                       {"server_public_key", utf8(kServerKey)},
                                                       {"address", "10.8.0.2/32"},
                                                       {"dns", Json::array({"1.1.1.1", "2606:4700::1111"})},
                                                       {"mtu", 1420}}})}}})},
            {"unavailable", Json::array()}};
    }

    // The leased-line answer is flat, with no profiles or outbounds around the fields. Its
    // server_id is the number in line_id, 17 for w17, and the two have to agree.
    Json issued() const {
        return {{"line_id", "w17"},
                {"server_id", "17"},
                {"expires_at", serviceTime(120)},
                {"endpoint", "[2001:db8::1]:443"},
                {"server_public_key", utf8(kServerKey)},
                {"address", "172.16.5.9/32"},
                {"dns", Json::array({"9.9.9.9"})},
                {"mtu", 1280},
                {"interface_private_key", utf8(kIssuedKey)}};
    }

    // Returns a reference into the given answer, so an assignment through it changes that answer.
    // It is static because the lambdas in the tests capture nothing and have no fixture object to
    // call it on.
    static Json& outbound(Json& answer) { return answer["profiles"][0]["outbounds"][0]; }

    // The node, identity and device key are all QString, and parseResponse takes them in another
    // order than this helper. A swapped pair would still compile.
    WireGuardProfile parse(const Json& answer, const QString& nodeId = QStringLiteral("42"),
                           const QString& identity = kIdentity, const QString& deviceKey = kDeviceKey) const {
        return WireGuardProfile::parseResponse(answer, deviceKey, kOffset, identity, nodeId, clock);
    }
    WireGuardProfile parseIssued(const Json& answer, const QString& lineId = QStringLiteral("w17")) const {
        return WireGuardProfile::parseIssued(answer, kOffset, kIdentity, lineId, clock);
    }

    // Returns true if the changed answer is accepted. Refusals are expected to carry this one
    // message whichever field was at fault, so a test cannot tell from the text which rule
    // applied.
    bool responseAccepts(const std::function<void(Json&)>& change) const {
        // A new answer for each call keeps the changes from adding up.
        Json answer = response();
        change(answer);
        return test::acceptedElseRefusedWith(QStringLiteral("WireGuard 连接资料无效"),
                                             [&] { parse(answer); });
    }
};

} // namespace

TEST_F(WireGuardProfileTest, OwnNodeAnswerGivesTheProfileWithTheLocalExpiry) {
    const WireGuardProfile profile = parse(response());
    EXPECT_EQ(profile.serverId(), QStringLiteral("42"));
    EXPECT_EQ(profile.protocol(), QStringLiteral("WIREGUARD"));
    EXPECT_EQ(profile.identity(), kIdentity);
    EXPECT_EQ(profile.endpoint(), QStringLiteral("vpn.example.com:51820"));
    EXPECT_EQ(profile.serverPublicKey(), kServerKey);
    EXPECT_EQ(profile.address(), QStringLiteral("10.8.0.2/32"));
    // An own-node answer has no field for a private key, so the optional stays empty. A
    // leased-line profile has it filled.
    EXPECT_FALSE(profile.issuedPrivateKey().has_value());
    // The profile keeps IPv6 servers and the order of the answer. Dropping IPv6 is left to the
    // step that writes the Windows configuration.
    EXPECT_EQ(profile.dns(), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2606:4700::1111")}));
    // Written 300 s after the service's now, which is 60 s ahead of ours.
    EXPECT_EQ(profile.expiresAt(), clock.utcNow().addSecs(300));
}

TEST_F(WireGuardProfileTest, RefusesAnswersOfAnyOtherShape) {
    // Unknown keys are refused at all three levels, the answer, the profile and the outbound, so a
    // new field from the service needs a change in the parser first. Types are strict as well:
    // node_id 42 as a number, mtu "1280" as text and mtu 1420.0 as a floating-point number all
    // fail, although their values would fit.
    const std::function<void(Json&)> changes[] = {
        [](Json& a) { a["extra"] = 1; },
        [](Json& a) { a.erase("unavailable"); },
        [](Json& a) { a["unavailable"].push_back("43"); },
        [](Json& a) { a["profiles"].push_back(a["profiles"][0]); },
        [](Json& a) { a["profiles"] = Json::array(); },
        [](Json& a) { a["profiles"][0]["node_id"] = "43"; },
        [](Json& a) { a["profiles"][0]["node_id"] = 42; },
        [](Json& a) { a["profiles"][0]["extra"] = true; },
        [](Json& a) { a["profiles"][0]["outbounds"].push_back(outbound(a)); },
        [](Json& a) { outbound(a)["extra"] = true; },
        [](Json& a) { outbound(a).erase("mtu"); },
        [](Json& a) { outbound(a)["protocol"] = "wireguard"; },
        [](Json& a) { outbound(a)["server_public_key"] = utf8(kDeviceKey); },
        [](Json& a) { outbound(a)["mtu"] = 1279; },
        [](Json& a) { outbound(a)["mtu"] = 1501; },
        [](Json& a) { outbound(a)["mtu"] = "1280"; },
        [](Json& a) { outbound(a)["mtu"] = 1420.0; },
        [](Json& a) { outbound(a)["dns"] = Json::array(); },
        [](Json& a) {
            // Both entries are valid on their own; it is the repetition that is refused.
            outbound(a)["dns"] = Json::array({"1.1.1.1", "1.1.1.1"});
        },
        [](Json& a) {
            outbound(a)["dns"] = Json::array();
            // The nine addresses all differ, so it is their count that is refused and not a
            // duplicate.
            for (int i = 1; i <= 9; ++i)
                outbound(a)["dns"].push_back("10.0.0." + std::to_string(i));
        },
        [](Json& a) { a = Json::array(); },
    };
    int index = 0;
    for (const auto& change : changes)
        EXPECT_FALSE(responseAccepts(change)) << "change " << index++;
    // The unchanged answer has to pass. Without this check, a fault in the base answer would make
    // all the refusals above succeed for the wrong reason.
    EXPECT_TRUE(responseAccepts([](Json&) {}));
}

TEST_F(WireGuardProfileTest, FieldRules) {
    // DNS servers may be IPv4 or IPv6, but not unspecified or multicast addresses such as :: or
    // 224.0.0.1. An endpoint needs a port from 1 to 65535 without a leading zero, and an IPv6 host
    // needs brackets, since the last colon of 2001:db8::1:443 could belong to the address. The
    // rows ending in a line break matter because a pattern closed with $ can match before a final
    // newline.
    const struct {
        const char* field;
        Json value;
        bool accepted;
    } cases[] = {
        {"mtu", 1280, true},
        {"mtu", 1500, true},
        {"address", "10.8.0.2/32", true},
        {"address", "172.31.255.1/32", true},
        {"address", "192.168.1.1/32", true},
        {"address", "10.8.0.2/24", false},
        {"address", "100.64.0.2/32", false},
        {"address", "172.32.0.1/32", false},
        {"address", "010.8.0.2/32", false},
        {"address", "10.8.0.256/32", false},
        {"address", "10.8.0.2/32\n", false},
        {"dns", Json::array({"192.0.2.53", "2001:db8::53"}), true},
        {"dns", Json::array({"0.0.0.0"}), false},
        {"dns", Json::array({"224.0.0.1"}), false},
        {"dns", Json::array({"ff02::1"}), false},
        {"dns", Json::array({"::"}), false},
        {"dns", Json::array({"1:2:3:4:5:6:7:8"}), true},
        {"dns", Json::array({"1:2:3:4:5:6:7"}), false},
        {"dns", Json::array({"1::2::3"}), false},
        {"dns", Json::array({"1:::2"}), false},
        {"dns", Json::array({"12345::1"}), false},
        {"dns", Json::array({"1.1.1.1\n"}), false},
        {"dns", Json::array({1}), false},
        {"endpoint", "[2001:db8::1]:51820", true},
        {"endpoint", "203.0.113.7:443", true},
        {"endpoint", "edge-1.vpn.example.com:65535", true},
        {"endpoint", "vpn.example.com:0", false},
        {"endpoint", "vpn.example.com:65536", false},
        {"endpoint", "vpn.example.com:0443", false},
        {"endpoint", "vpn.example.com", false},
        {"endpoint", "localhost:443", false},
        {"endpoint", "2001:db8::1:443", false},
        {"endpoint", "vpn.example.com:443\n", false},
        {"endpoint", "vpn\n.example.com:443", false},
        {"endpoint", "vpn.exa_mple.com:443", false},
        {"endpoint", "1.2.3:443", false},
        {"server_public_key", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        // The same 32 bytes, with a padding bit set in the last character.
        {"server_public_key", "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4R=", false},
        {"server_public_key", "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q", false},
        {"server_public_key", "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5_gIGCg4Q=", false},
    };
    // The key rows accept one spelling per key. 43 base64 characters carry 258 bits, two more than
    // 32 bytes need, so Q and R in the last place decode to the same key, and the one with its
    // spare bits at zero is accepted. Missing padding and the URL alphabet's underscore are
    // refused too.
    for (const auto& c : cases)
        EXPECT_EQ(responseAccepts([&](Json& a) { outbound(a)[c.field] = c.value; }), c.accepted)
            << c.field << " " << c.value.dump();
}

TEST_F(WireGuardProfileTest, ExpiryIsJudgedOnTheServiceClock) {
    // Whole seconds on the service's clock. The limits below are exact to the second, so they are
    // counted from this value and not from the local time.
    const qint64 serviceNow = clock.utcNowMs() / 1000 + kOffset;
    auto at = [](qint64 seconds) {
        // The fixed format puts the Z at index 19, after ten characters of date, the T and eight
        // of time. The replace(19, 1, ...) calls below depend on that position.
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
            .toStdString();
    };
    // The expiry must lie after the service's now and at most 305 s ahead: 305 passes, while 306
    // and now itself fail. A fraction of a second is allowed, but the zone has to be a capital Z,
    // so +00:00 is refused though it means the same time.
    const struct {
        std::string written;
        bool accepted;
    } cases[] = {
        {at(serviceNow + 300), true},
        {at(serviceNow + 305), true},
        {at(serviceNow + 306), false},
        {at(serviceNow), false},
        {at(serviceNow - 1), false},
        {at(serviceNow + 1).replace(19, 1, ".250000000Z"), true},
        {at(serviceNow + 1).replace(19, 1, "+00:00"), false},
        {at(serviceNow + 1) + "\n", false},
        {at(serviceNow + 1).replace(19, 1, "z"), false},
        {"2027-02-30T00:00:00Z", false},
        {"2027-01-15T24:00:00Z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(responseAccepts([&](Json& a) { a["expires_at"] = c.written; }), c.accepted) << c.written;
    // This moment would be within the limits, but it is a JSON number and the field has to be
    // text.
    EXPECT_FALSE(responseAccepts([&](Json& a) { a["expires_at"] = serviceNow + 100; }));
}

TEST_F(WireGuardProfileTest, RefusesInvalidArguments) {
    // A node id is a positive decimal number without sign, leading zero or surrounding space. The
    // long one is 2 to the power of 63, one more than a signed 64-bit integer can hold.
    for (const char* nodeId : {"007", "-7", "+7", "0", " 7", "7\n", "9223372036854775808", ""})
        EXPECT_THROW(parse(response(), QString::fromLatin1(nodeId)), FormatError) << nodeId;
    Json largest = response();
    // The answer has to name the same node as the argument, so both get the largest signed 64-bit
    // value for this call to succeed.
    largest["profiles"][0]["node_id"] = "9223372036854775807";
    EXPECT_NO_THROW(parse(largest, QStringLiteral("9223372036854775807")));
    EXPECT_THROW(parse(response(), QStringLiteral("42"), kIdentity + QLatin1Char('\n')), FormatError);
    EXPECT_THROW(parse(response(), QStringLiteral("42"), kIdentity, QStringLiteral("not a key")),
                 FormatError);
}

TEST_F(WireGuardProfileTest, LeasedLineAnswerGivesTheIssuedKey) {
    const WireGuardProfile profile = parseIssued(issued());
    // The profile's server is the bare number 17, without the w of the line id that was asked for.
    EXPECT_EQ(profile.serverId(), QStringLiteral("17"));
    EXPECT_EQ(profile.endpoint(), QStringLiteral("[2001:db8::1]:443"));
    EXPECT_EQ(profile.issuedPrivateKey(), kIssuedKey);
    EXPECT_EQ(profile.expiresAt(), clock.utcNow().addSecs(120));

    // The answer must be for the requested line: w18 is refused although it is well formed, and so
    // is a server_id that does not match. The issued private key may not equal the server's public
    // key, and the set of keys is as strict as for own nodes.
    const std::function<void(Json&)> changes[] = {
        [](Json& a) { a["line_id"] = "w18"; },
        [](Json& a) { a["server_id"] = "18"; },
        [](Json& a) { a["server_id"] = 17; },
        [](Json& a) { a["interface_private_key"] = a["server_public_key"]; },
        [](Json& a) { a["interface_private_key"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="; },
        [](Json& a) { a.erase("mtu"); },
        [](Json& a) { a["extra"] = nullptr; },
    };
    for (const auto& change : changes) {
        Json answer = issued();
        change(answer);
        EXPECT_THROW(parseIssued(answer), FormatError) << answer.dump();
    }
    // The answer stays valid here and the argument is wrong. A line id is a small w and a positive
    // number without leading zeros.
    for (const char* lineId : {"w0", "w017", "17", "W17", "w17\n"})
        EXPECT_THROW(parseIssued(issued(), QString::fromLatin1(lineId)), FormatError) << lineId;
}

TEST(VpnValidators, IdentityHostAndLiteralRules) {
    const struct {
        const char* text;
        bool identity, host, literal;
    } cases[] = {
        {"A1:d-_9", true, false, false},         {"A1:", false, false, false},
        {"A1:d\n", false, false, false},         {"a:b:c", false, false, false},
        {"vpn.example.com", false, true, false}, {"1.2.3.4", false, true, true},
        {"0.1.2.3", false, false, true}, // a literal, but no usable host
        {"01.2.3.4", false, false, false},       {"1.2.3", false, false, false},
        {"2001:db8::1", false, true, true},      {"::ffff:1.2.3.4", false, false, true},
        {"fe80::1%eth0", false, false, false},   {"123.456", false, false, false},
        {"-a.example.com", false, false, false}, {"a..example.com", false, false, false},
        {"example.com.", false, false, false},   {"example.com\n", false, false, false},
        {"bücher.example", false, false, false},
    };
    for (const auto& c : cases) {
        // One row has a non-ASCII letter, so the bytes must be read as UTF-8 for the validators to
        // see that letter.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(validVpnIdentity(text), c.identity) << c.text;
        EXPECT_EQ(validVpnHost(text), c.host) << c.text;
        EXPECT_EQ(isIpLiteral(text), c.literal) << c.text;
    }
    // Both halves of an identity may have 64 characters; a first half of 65 is refused.
    EXPECT_TRUE(
        validVpnIdentity(QString(64, QLatin1Char('a')) + QLatin1Char(':') + QString(64, QLatin1Char('b'))));
    EXPECT_FALSE(validVpnIdentity(QString(65, QLatin1Char('a')) + QStringLiteral(":b")));
    // DNS allows 63 characters in a label. The name with this label passes, and one more letter
    // makes it fail.
    const QString longLabel = QString(63, QLatin1Char('a'));
    EXPECT_TRUE(validVpnHost(longLabel + QStringLiteral(".com")));
    EXPECT_FALSE(validVpnHost(longLabel + QStringLiteral("a.com")));
}
