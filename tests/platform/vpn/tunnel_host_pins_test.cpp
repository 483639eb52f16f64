/*
 * Exercises remembering the addresses of tunnel hosts and writing them into WireGuard endpoints
 * and Xray configurations. The memory tests run against a scripted resolver and a virtual clock:
 * addresses are stored while the names resolve, and pinsFor() later falls back to them when a
 * lookup fails or takes too long. The remaining tests hand pins straight to the functions that
 * rewrite text, without going through the memory.
 */
#include "platform/vpn/host_pins/tunnel_host_memory.h"
#include "platform/vpn/host_pins/tunnel_host_pins.h"

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "core/json/json.h"
#include "tests/support/deep_json.h"
#include "tests/support/started.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace zm;
using namespace zm::vpn;
using namespace std::chrono_literals;
using json::Json;
using zm::test::start;

namespace {

QHostAddress ip(const char* text) {
    return QHostAddress(QString::fromLatin1(text));
}

// Answers from a table; a host without an entry fails, one marked slow never
// answers. Records every lookup.
class ScriptedResolver final : public NameResolver {
public:
    std::map<QString, QList<QHostAddress>> answers;
    QStringList slow;
    QStringList looked;

    Task<QList<QHostAddress>> lookup(QString host) override {
        looked.append(host);
        if (slow.contains(host)) {
            // Nobody completes this, so only the caller's time limit can end the wait.
            Completion<QList<QHostAddress>> never;
            co_return co_await never.wait();
        }
        auto it = answers.find(host);
        if (it == answers.end())
            throw LookupError("host not found");
        co_return it->second;
    }
};

bool finished(Task<void> task) {
    return zm::test::start(std::move(task))->succeeded();
}

class TunnelHostMemoryTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ScriptedResolver resolver;
    TunnelHostMemory memory{resolver, clock};
};

} // namespace

TEST_F(TunnelHostMemoryTest, RemembersIPv4FirstUnderTheLowerCasedName) {
    resolver.answers[QStringLiteral("Edge.Example.com")] = {ip("2001:db8::7"), ip("203.0.113.7"),
                                                            ip("203.0.113.8")};
    EXPECT_TRUE(finished(memory.remember({QStringLiteral("Edge.Example.com")})));
    EXPECT_EQ(memory.remembered(QStringLiteral("edge.example.COM")),
              (QList<QHostAddress>{ip("203.0.113.7"), ip("203.0.113.8"), ip("2001:db8::7")}));

    // The lookup fails now: the pin is given under the caller's spelling.
    resolver.answers.clear();
    const auto pins = start(memory.pinsFor({QStringLiteral("EDGE.example.com")}));
    ASSERT_TRUE(pins->value.has_value());
    EXPECT_EQ(*pins->value, (HostPins{{QStringLiteral("EDGE.example.com"),
                                       {ip("203.0.113.7"), ip("203.0.113.8"), ip("2001:db8::7")}}}));
}

TEST_F(TunnelHostMemoryTest, AHostThatStillResolvesNeedsNoPinAndRefreshesItsEntry) {
    resolver.answers[QStringLiteral("a.example.com")] = {ip("198.51.100.1")};
    EXPECT_TRUE(finished(memory.remember({QStringLiteral("a.example.com")})));
    // The new answer differs from the stored one, so the last check can tell that pinsFor()
    // updated the entry even though it returned no pin.
    resolver.answers[QStringLiteral("a.example.com")] = {ip("198.51.100.2")};
    const auto pins = start(memory.pinsFor({QStringLiteral("a.example.com")}));
    ASSERT_TRUE(pins->value.has_value());
    EXPECT_TRUE(pins->value->isEmpty());
    EXPECT_EQ(memory.remembered(QStringLiteral("a.example.com")), QList<QHostAddress>{ip("198.51.100.2")});
}

TEST_F(TunnelHostMemoryTest, LooksUpOnlyDomainsOnceEachAndSurvivesFailuresAndTimeouts) {
    resolver.slow = {QStringLiteral("slow.example.com")};
    resolver.answers[QStringLiteral("b.example.com")] = {ip("192.0.2.9")};
    const QStringList hosts{QStringLiteral("bad.example.com"),  QString(),
                            QStringLiteral("203.0.113.1"),      QStringLiteral("::1"),
                            QStringLiteral("slow.example.com"), QStringLiteral("bad.example.com"),
                            QStringLiteral("b.example.com")};
    // Wraps remember() in a task with a value, so that has_value() tells a finished run from one
    // still waiting. The memory and the list are parameters because captures would vanish with the
    // temporary lambda.
    auto remembering = start([](TunnelHostMemory& m, QStringList list) -> Task<bool> {
        co_await m.remember(list);
        co_return true;
    }(memory, hosts));
    // The empty name and the address literals are skipped, and lookups go one at a time:
    // bad.example.com has failed, slow.example.com is hanging, and b.example.com has not been
    // asked yet.
    EXPECT_EQ(resolver.looked,
              (QStringList{QStringLiteral("bad.example.com"), QStringLiteral("slow.example.com")}));
    clock.advance(2999ms);
    EXPECT_FALSE(remembering->value.has_value());
    clock.advance(1ms); // the 3-second limit of remembering
    EXPECT_TRUE(remembering->value.has_value());
    EXPECT_EQ(resolver.looked.last(), QStringLiteral("b.example.com"));
    EXPECT_TRUE(memory.remembered(QStringLiteral("b.example.com")).has_value());
    EXPECT_FALSE(memory.remembered(QStringLiteral("slow.example.com")).has_value());

    // Pins wait 2 s per host, then fall back to the memory.
    resolver.slow.append(QStringLiteral("b.example.com"));
    const auto pins =
        start(memory.pinsFor({QStringLiteral("b.example.com"), QStringLiteral("never.example.com")}));
    // b.example.com uses up its 2 s and gets the stored 192.0.2.9. never.example.com is asked only
    // then, fails at once and was never stored, so it gets no pin and the whole call ends at 2000
    // ms.
    clock.advance(1999ms);
    EXPECT_FALSE(pins->value.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(pins->value.has_value());
    EXPECT_EQ(resolver.looked.last(), QStringLiteral("never.example.com"));
    EXPECT_EQ(*pins->value, (HostPins{{QStringLiteral("b.example.com"), {ip("192.0.2.9")}}}));
}

// A pin replaces the host and keeps the port, with brackets around an IPv6 address. An endpoint
// that does not parse as host and port yields no host and comes back as it was: a missing port, a
// trailing line feed, a six-digit port, or brackets around something other than an IPv6 address.
TEST(WireGuardEndpoint, HostAndPin) {
    const struct {
        const char* endpoint;
        std::optional<const char*> host;
        const char* pinnedV4;
        const char* pinnedV6;
    } cases[] = {
        {"vpn.example.com:51820", "vpn.example.com", "203.0.113.5:51820", "[2001:db8::5]:51820"},
        {"[2001:db8::1]:443", "2001:db8::1", "203.0.113.5:443", "[2001:db8::5]:443"},
        {"vpn.example.com", std::nullopt, "vpn.example.com", "vpn.example.com"},
        {"vpn.example.com:51820\n", std::nullopt, "vpn.example.com:51820\n", "vpn.example.com:51820\n"},
        {"vpn.example.com:123456", std::nullopt, "vpn.example.com:123456", "vpn.example.com:123456"},
        {"[vpn]:443", std::nullopt, "[vpn]:443", "[vpn]:443"},
    };
    for (const auto& c : cases) {
        const QString endpoint = QString::fromLatin1(c.endpoint);
        const auto host = wireGuardEndpointHost(endpoint);
        EXPECT_EQ(host.has_value(), c.host.has_value()) << c.endpoint;
        if (host && c.host) {
            EXPECT_EQ(*host, QString::fromLatin1(*c.host));
        }
        EXPECT_EQ(pinWireGuardEndpoint(endpoint, ip("203.0.113.5")), QString::fromLatin1(c.pinnedV4));
        EXPECT_EQ(pinWireGuardEndpoint(endpoint, ip("2001:db8::5")), QString::fromLatin1(c.pinnedV6));
    }
}

namespace {

// Each outbound stands for one case or more: a name repeated in another case, an address literal,
// a non-object among the servers, a strategy that already resolves, a host without a pin, and two
// protocols, freedom and dns, whose addresses are not proxy servers.
const char kConfig[] = R"({"outbounds":[
    {"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"Vless.Example.com"},{"address":"198.51.100.4"}]},
     "streamSettings":{"sockopt":{"domainStrategy":"AsIs","mark":1}}},
    {"tag":"b","protocol":"trojan","settings":{"servers":[{"address":"v6.example.com"},"junk",{"address":"vless.example.com"}]}},
    {"tag":"c","protocol":"shadowsocks","settings":{"address":"ss.example.com"},"streamSettings":{"sockopt":{"domainStrategy":"UseIPv4"}}},
    {"tag":"d","protocol":"socks","settings":{"address":"unpinned.example.com"}},
    {"tag":"direct","protocol":"freedom","settings":{"address":"freedom.example.com"}},
    {"tag":"dns-out","protocol":"dns","settings":{"address":"dns.example.com"}}],
  "dns":{"hosts":{"ss.example.com":"192.0.2.77"}}})";

} // namespace

TEST(XrayProxyHosts, ServerNamesOfProxyOutboundsInOrder) {
    EXPECT_EQ(xrayProxyHosts(QString::fromLatin1(kConfig)),
              (QStringList{QStringLiteral("Vless.Example.com"), QStringLiteral("v6.example.com"),
                           QStringLiteral("vless.example.com"), QStringLiteral("ss.example.com"),
                           QStringLiteral("unpinned.example.com")}));
    EXPECT_TRUE(xrayProxyHosts(QStringLiteral("[1,2]")).isEmpty());
    EXPECT_THROW(xrayProxyHosts(QStringLiteral("{")), FormatError);
}

TEST(PinXrayHosts, WritesHostsAndMakesPinnedOutboundsUseThem) {
    const HostPins pins{
        {QStringLiteral("vless.example.com"), {ip("2001:db8::1"), ip("203.0.113.1"), ip("203.0.113.2")}},
        {QStringLiteral("V6.example.com"), {ip("2001:db8::6")}},
        {QStringLiteral("ss.example.com"), {ip("203.0.113.9")}},
    };
    const Json pinned = Json::parse(pinXrayHosts(QString::fromLatin1(kConfig), pins).toStdString());
    const Json& outbounds = pinned["outbounds"];
    // Written under the name exactly as the configuration first writes it,
    // once whatever its case; IPv4 when there is any.
    EXPECT_EQ(pinned["dns"]["hosts"], Json::parse(R"({"ss.example.com":"192.0.2.77",
        "Vless.Example.com":["203.0.113.1","203.0.113.2"],"v6.example.com":["2001:db8::6"]})"));
    // AsIs would leave the name to the system's resolver and pass by the hosts just written, so it
    // becomes UseIP; the other member, mark, stays.
    EXPECT_EQ(outbounds[0]["streamSettings"]["sockopt"],
              Json::parse(R"({"domainStrategy":"UseIP","mark":1})"));
    EXPECT_EQ(outbounds[1]["streamSettings"], Json::parse(R"({"sockopt":{"domainStrategy":"UseIP"}})"));
    // UseIPv4 already resolves through the hosts, so it is kept rather than widened to UseIP.
    EXPECT_EQ(outbounds[2]["streamSettings"]["sockopt"]["domainStrategy"], "UseIPv4");
    EXPECT_FALSE(outbounds[3].contains("streamSettings"));
    EXPECT_FALSE(outbounds[4].contains("streamSettings"));
}

// Member names are read and written as the core reads them, in any case.
TEST(PinXrayHosts, ReadsAndWritesMembersOfAnotherCase) {
    // The result is compared as text, so a second lower-case member such as "dns" beside "DNS", or
    // a changed member order, would fail the test.
    const QString config = QStringLiteral(
        R"({"Outbounds":[{"Protocol":"vless","Tag":"proxy","Settings":{"VNext":[{"Address":"m.example.com"}]},)"
        R"("StreamSettings":{"SockOpt":{"DomainStrategy":"AsIs"}}}],"DNS":{"Hosts":{}}})");
    EXPECT_EQ(xrayProxyHosts(config), QStringList{QStringLiteral("m.example.com")});
    const QString pinned = pinXrayHosts(config, {{QStringLiteral("m.example.com"), {ip("203.0.113.3")}}});
    EXPECT_EQ(
        pinned.toStdString(),
        R"({"Outbounds":[{"Protocol":"vless","Tag":"proxy","Settings":{"VNext":[{"Address":"m.example.com"}]},)"
        R"("StreamSettings":{"SockOpt":{"DomainStrategy":"UseIP"}}}],)"
        R"("DNS":{"Hosts":{"m.example.com":["203.0.113.3"]}}})");
}

TEST(PinXrayHosts, UnchangedWithoutMatchingPinsAndRefusesNonObjects) {
    const QString config = QString::fromLatin1(kConfig);
    // Unchanged means the very same text: the configuration has line breaks and spaces that
    // parsing and writing it again would not keep.
    EXPECT_EQ(pinXrayHosts(config, {}), config);
    EXPECT_EQ(pinXrayHosts(config, {{QStringLiteral("other.example.com"), {ip("192.0.2.1")}}}), config);
    EXPECT_THROW(pinXrayHosts(QStringLiteral("[]"), {{QStringLiteral("a"), {ip("192.0.2.1")}}}), FormatError);
    // Nesting this deep has to end in a FormatError, since unbounded recursion over it could
    // exhaust the stack.
    const QString deep = QString::fromLatin1(test::deepJson(100'000));
    EXPECT_THROW(pinXrayHosts(deep, {{QStringLiteral("a"), {ip("192.0.2.1")}}}), FormatError);
    EXPECT_THROW(xrayProxyHosts(deep), FormatError);

    // A document without "dns" gets one; a "dns" that is not an object is replaced.
    const QString bare = QStringLiteral(
        R"({"outbounds":[{"protocol":"vless","settings":{"address":"a.example.com"}}],"dns":"x"})");
    const Json pinned =
        Json::parse(pinXrayHosts(bare, {{QStringLiteral("a.example.com"), {ip("192.0.2.1")}}}).toStdString());
    EXPECT_EQ(pinned["dns"], Json::parse(R"({"hosts":{"a.example.com":["192.0.2.1"]}})"));
}
