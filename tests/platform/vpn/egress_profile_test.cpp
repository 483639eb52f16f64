/*
 * Builds one well-formed service answer and checks the profile parser by altering that answer one
 * case at a time. The fixture's clock feeds both sides: the answer's expiry is written in service
 * time, and the parser gets the same clock with the offset between the two. The acceptance table
 * runs each change on a fresh copy through accepts, which boils the parse down to accepted or
 * refused. Separate tests cover the values a good answer yields, the id form, the parser's other
 * arguments and the protocol labels.
 */
#include "platform/vpn/profiles/egress_profile.h"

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

const QString kEgressIdentity = QStringLiteral("A1234567:dev1");
// Seconds added to local time to get service time, so a service time becomes local by subtracting
// it: with -30 that adds half a minute.
constexpr qint64 kEgressOffset = -30; // the service's clock runs half a minute behind
// In seconds: 400 × 86'400 = 34'560'000. An expiry exactly this far ahead is still accepted.
constexpr qint64 kFourHundredDays = 34'560'000;

class EgressProfileTest : public ::testing::Test {
protected:
    // The answer's expiry and the parser's present both come from this clock, which lets the
    // expiry rows test a limit to the exact second.
    VirtualClock clock;

    // The division drops milliseconds, so the exact expiry comparison in the first test relies on
    // the clock standing at a full second.
    qint64 serviceNow() const { return clock.utcNowMs() / 1000 + kEgressOffset; }
    // The T and Z are quoted literals in the format, so the text is only right because the time is
    // built in UTC.
    static std::string at(qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
            .toStdString();
    }

    // Every test starts from this answer, which must be acceptable as it stands; otherwise a
    // refusal would prove nothing about the change made to it.
    Json answer() const {
        // Members deliberately out of alphabetical order: the order received is kept.
        const Json config =
            Json::parse(R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[]}},
            {"protocol":"freedom","tag":"direct"}],"inbounds":[{"protocol":"tun","settings":{"mtu":1500}}],
            "log":{"loglevel":"warning"}})");
        return {{"egress_id", "e42"}, {"protocol", "VLESS"},    {"supports_udp", true},
                {"core", "xray"},     {"core_version", "1.8"},  {"expires_at", at(serviceNow() + 3600)},
                {"config", config},   {"notice", "香港 · 高速"}};
    }

    // The defaults match answer(); a test passes its own id or identity only to see that argument
    // refused.
    EgressProfile parse(const Json& data, const QString& egressId = QStringLiteral("e42"),
                        const QString& identity = kEgressIdentity) const {
        return EgressProfile::parseResponse(data, kEgressOffset, egressId, identity, clock);
    }

    // Works on its own copy, so no change leaks into the next row. The expected message means a
    // parse that fails for an unrelated reason does not count as an ordinary refusal.
    bool accepts(const std::function<void(Json&)>& change) const {
        Json data = answer();
        change(data);
        return test::acceptedElseRefusedWith(QStringLiteral("出口连接资料无效"), [&] { parse(data); });
    }
};

} // namespace

TEST_F(EgressProfileTest, AnswerGivesTheCompactConfigInTheOrderReceived) {
    const EgressProfile profile = parse(answer());
    EXPECT_EQ(profile.serverId(), QStringLiteral("e42"));
    EXPECT_EQ(profile.protocol(), QStringLiteral("VLESS"));
    EXPECT_EQ(profile.notice(), QStringLiteral("香港 · 高速"));
    // The line breaks of the source text are gone, while outbounds still precedes inbounds. Inside
    // the objects the order holds too: the first outbound has its tag first, the second its
    // protocol.
    EXPECT_EQ(profile.configJson(),
              QStringLiteral(R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[]}},)"
                             R"({"protocol":"freedom","tag":"direct"}],"inbounds":[{"protocol":"tun",)"
                             R"("settings":{"mtu":1500}}],"log":{"loglevel":"warning"}})"));
    // The text says local - 30 + 3600; taking away the offset of -30 gives local + 3600.
    EXPECT_EQ(profile.expiresAt(), clock.utcNow().addSecs(3600));
}

TEST_F(EgressProfileTest, AcceptanceRules) {
    const struct {
        const char* what;
        // Rows that capture the fixture work out their expiry when the change runs, not when the
        // table is built.
        std::function<void(Json&)> change;
        bool accepted;
    } cases[] = {
        {"core other than xray", [](Json& a) { a["core"] = "sing-box"; }, false},
        {"core_version not text", [](Json& a) { a["core_version"] = 18; }, false},
        {"extra key", [](Json& a) { a["extra"] = nullptr; }, false},
        {"missing notice", [](Json& a) { a.erase("notice"); }, false},
        {"other egress id", [](Json& a) { a["egress_id"] = "e43"; }, false},
        {"unknown protocol", [](Json& a) { a["protocol"] = "WIREGUARD"; }, false},
        {"HTTP with UDP", [](Json& a) { a["protocol"] = "HTTP"; }, false},
        {"HTTPS with UDP", [](Json& a) { a["protocol"] = "HTTPS"; }, false},
        {"HTTP without UDP",
         [](Json& a) {
             // Two changes are needed: the base answer has supports_udp true, and HTTP with UDP is
             // refused by the row above.
             a["protocol"] = "HTTP";
             a["supports_udp"] = false;
         },
         true},
        {"SOCKS5 with UDP", [](Json& a) { a["protocol"] = "SOCKS5"; }, true},
        {"supports_udp not bool", [](Json& a) { a["supports_udp"] = 1; }, false},
        {"notice of 200", [](Json& a) { a["notice"] = std::string(200, 'n'); }, true},
        {"notice of 201", [](Json& a) { a["notice"] = std::string(201, 'n'); }, false},
        {"empty notice", [](Json& a) { a["notice"] = ""; }, true},
        {"config not object", [](Json& a) { a["config"] = "{}"; }, false},
        {"allowInsecure key", [](Json& a) { a["config"]["outbounds"][0]["allowInsecure"] = false; }, false},
        {"ALLOWINSECURE in a remark", [](Json& a) { a["config"]["remark"] = "no ALLOWINSECURE here"; },
         false},
        {"two inbounds", [](Json& a) { a["config"]["inbounds"].push_back(a["config"]["inbounds"][0]); },
         false},
        {"inbound not tun", [](Json& a) { a["config"]["inbounds"][0]["protocol"] = "socks"; }, false},
        {"tun inbound listening", [](Json& a) { a["config"]["inbounds"][0]["listen"] = "0.0.0.0"; }, false},
        {"no proxy tag", [](Json& a) { a["config"]["outbounds"][0]["tag"] = "main"; }, false},
        // The core reads member names without regard to case.
        {"tun inbound Listening", [](Json& a) { a["config"]["inbounds"][0]["Listen"] = "0.0.0.0"; }, false},
        {"a second protocol in another case",
         [](Json& a) { a["config"]["inbounds"][0]["Protocol"] = "socks"; }, false},
        {"allowinſecure", [](Json& a) { a["config"]["outbounds"][0]["allowin\u017Fecure"] = true; }, false},
        {"members in another case",
         [](Json& a) {
             // The capitalised members are added and the lower-case ones then removed. Leaving
             // both would give the config two spellings of one member, which would no longer test
             // a plain change of case.
             Json& config = a["config"];
             config["Inbounds"] = Json::array({{{"Protocol", "tun"}}});
             config["Outbounds"] = Json::array({{{"Tag", "proxy"}, {"protocol", "vless"}}});
             config.erase("inbounds");
             config.erase("outbounds");
         },
         true},
        {"no outbounds", [](Json& a) { a["config"].erase("outbounds"); }, false},
        {"expiry 400 days ahead", [this](Json& a) { a["expires_at"] = at(serviceNow() + kFourHundredDays); },
         true},
        {"expiry 400 days and a second ahead",
         [this](Json& a) { a["expires_at"] = at(serviceNow() + kFourHundredDays + 1); }, false},
        {"expiry now", [this](Json& a) { a["expires_at"] = at(serviceNow()); }, false},
        {"expiry with a line feed", [this](Json& a) { a["expires_at"] = at(serviceNow() + 60) + "\n"; },
         false},
        // Written fields are not compared here: the 30th of February is the 2nd of March.
        {"rolled-over date", [](Json& a) { a["expires_at"] = "2027-02-30T00:00:00Z"; }, true},
    };
    // The expiry rows fix both ends of the window: now is refused, 34'560'000 seconds ahead is
    // accepted, 34'560'001 is refused.
    for (const auto& c : cases)
        EXPECT_EQ(accepts(c.change), c.accepted) << c.what;
}

TEST_F(EgressProfileTest, RolledOverDateIsCarriedIntoTheNextMonth) {
    Json data = answer();
    // February 2027 has 28 days, so day 30 lies two days into March. The date must also fall
    // inside the 400-day window of the virtual clock, or the parser would refuse it.
    data["expires_at"] = "2027-02-30T00:00:00Z";
    const auto march2 = QDateTime(QDate(2027, 3, 2), QTime(0, 0), QTimeZone::utc());
    // Subtracting the offset of -30 adds 30 seconds, so the expected local expiry is 00:00:30 on 2
    // March.
    EXPECT_EQ(parse(data).expiresAt(), march2.addSecs(-kEgressOffset));
}

TEST_F(EgressProfileTest, IdsAndArguments) {
    // Accepted ids are a small e and a number without a leading zero. The longest valid row has 19
    // digits and the refused one 20; the line feed row catches a pattern whose end anchor lets a
    // trailing newline through.
    const struct {
        const char* id;
        bool valid;
    } ids[] = {
        {"e1", true},  {"e1234567890123456789", true},   {"e0", false},   {"e01", false},
        {"E1", false}, {"e12345678901234567890", false}, {"e1\n", false}, {"e", false},
    };
    for (const auto& c : ids)
        EXPECT_EQ(validEgressId(QString::fromLatin1(c.id)), c.valid) << c.id;
    // The answer is good in both calls, so the exception comes from the argument: e0 breaks the id
    // form, and the identity lacks its colon.
    EXPECT_THROW(parse(answer(), QStringLiteral("e0")), FormatError);
    EXPECT_THROW(parse(answer(), QStringLiteral("e42"), QStringLiteral("no-colon")), FormatError);
}

TEST(EgressProtocolLabel, KnownCodesAndUnknownAsIs) {
    EXPECT_EQ(egressProtocolLabel(QStringLiteral("HTTP")), QStringLiteral("HTTP 代理"));
    EXPECT_EQ(egressProtocolLabel(QStringLiteral("VMESS")), QStringLiteral("VMess"));
    // WIREGUARD has a label although the parser refuses it as an egress protocol; TUIC, which has
    // none, comes back unchanged.
    EXPECT_EQ(egressProtocolLabel(QStringLiteral("WIREGUARD")), QStringLiteral("WireGuard"));
    EXPECT_EQ(egressProtocolLabel(QStringLiteral("TUIC")), QStringLiteral("TUIC"));
}
