/*
 * Exercises the admission check for server configurations and the patching that prepares a
 * configuration for Windows. The admission cases take a valid base document, change it, dump it to
 * text and note whether checkXrayServerConfig accepts it. The Windows tests pass text through
 * windowsRuntimeConfig and give the result to windowsRuntimeInterfaceName. That order matters,
 * because a document without an adapter name gets one from the patch. Documents are built anew for
 * each case, so no test depends on what another has done.
 */
#include "platform/vpn/xray_config/xray_config_check.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "tests/platform/vpn/refusal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zm;
using namespace zm::vpn;
using json::Json;

namespace {

// Must itself be admitted, since a refusal proves something only when the change made to this
// document is its cause. Tests index into it by position: outbound 0 is the one tagged "proxy"
// with stream settings, outbound 1 is "direct" and has no settings member.
Json baseDocument() {
    return Json::parse(R"({"log":{"loglevel":"warning"},
        "inbounds":[{"tag":"tun-in","protocol":"tun","settings":{"mtu":1500}}],
        "outbounds":[{"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"a.example.com","port":443}]},
                      "streamSettings":{"security":"tls"}},
                     {"tag":"direct","protocol":"freedom"}],
        "routing":{"rules":[]}})");
}

// The check and the patch take text, not a parsed tree, so edited documents go through a dump
// first. The dump is UTF-8, which matters for the cases with non-ASCII member names.
QString text(const Json& document) {
    return QString::fromUtf8(json::dump(document));
}

// Turns the outcome of the check into a bool for the tables below. The one message passed here
// goes with all refusals, whatever rule was broken, so a test cannot tell from it which rule
// applied.
bool admitted(const QString& config) {
    return test::acceptedElseRefusedWith(QStringLiteral("出口连接资料无效"),
                                         [&] { checkXrayServerConfig(config); });
}

// Edits a fresh base document, so a change made for one case cannot leak into the next.
bool admitted(const std::function<void(Json&)>& change) {
    Json document = baseDocument();
    change(document);
    return admitted(text(document));
}

// A document padded by a remark in "routing" to exactly `length` characters.
QString paddedTo(qsizetype length) {
    // Measures the text with an empty remark first, then fills the remark with the difference.
    // Each 'x' is one character in the dump and needs no escape, so the total comes out exact.
    // `length` must not be smaller than the text with the empty remark, or the subtraction goes
    // negative.
    Json document = baseDocument();
    document["routing"]["remark"] = "";
    const qsizetype base = text(document).size();
    document["routing"]["remark"] = std::string(std::size_t(length - base), 'x');
    return text(document);
}

// Nests {"a": ...} so that the innermost value sits at `depth`.
Json nestedTo(int depth) {
    // The routing object is at depth 1; its member "n" at depth 2.
    Json value = 1;
    // Each turn adds one level above the value. For depth 15 the loop runs from 15 down to 3,
    // which is 13 wraps; with "n" at depth 2 the number 1 ends at 2 + 13 = 15. A depth of 2 or
    // less returns the bare number.
    for (int d = depth; d > 2; --d)
        value = Json{{"a", value}};
    return value;
}

} // namespace

// Pairs limits with their neighbours where there is a range: an mtu of 65535 passes while 0 and
// 65536 fail, a name of 32 characters passes while 33 fail, and depth 15 passes while 16 fails.
// Keep both sides of a pair when a limit moves.
TEST(XrayConfigCheck, AdmissionRules) {
    const struct {
        // Printed when the expectation fails; it has no influence on the case.
        const char* what;
        std::function<void(Json&)> change;
        bool accepted;
    } cases[] = {
        {"the base document", [](Json&) {}, true},
        {"unknown top-level key", [](Json& d) { d["api"] = Json::object(); }, false},
        {"log with another key", [](Json& d) { d["log"]["access"] = "a.log"; }, false},
        {"log null", [](Json& d) { d["log"] = nullptr; }, true},
        {"log not an object", [](Json& d) { d["log"] = "warning"; }, false},
        {"no inbounds", [](Json& d) { d.erase("inbounds"); }, false},
        {"two inbounds", [](Json& d) { d["inbounds"].push_back(d["inbounds"][0]); }, false},
        {"inbound not tun", [](Json& d) { d["inbounds"][0]["protocol"] = "socks"; }, false},
        {"inbound listening", [](Json& d) { d["inbounds"][0]["listen"] = "127.0.0.1"; }, false},
        {"settings null", [](Json& d) { d["inbounds"][0]["settings"] = nullptr; }, true},
        {"settings not an object", [](Json& d) { d["inbounds"][0]["settings"] = Json::array(); }, false},
        {"mtu 65535", [](Json& d) { d["inbounds"][0]["settings"]["mtu"] = 65535; }, true},
        {"mtu 0", [](Json& d) { d["inbounds"][0]["settings"]["mtu"] = 0; }, false},
        {"mtu 65536", [](Json& d) { d["inbounds"][0]["settings"]["mtu"] = 65536; }, false},
        {"mtu as float", [](Json& d) { d["inbounds"][0]["settings"]["mtu"] = 1500.0; }, false},
        {"mtu null", [](Json& d) { d["inbounds"][0]["settings"]["mtu"] = nullptr; }, false},
        {"name valid", [](Json& d) { d["inbounds"][0]["settings"]["name"] = "zm_tun-1"; }, true},
        {"name null", [](Json& d) { d["inbounds"][0]["settings"]["name"] = nullptr; }, true},
        {"name of a digit first", [](Json& d) { d["inbounds"][0]["settings"]["name"] = "0tun"; }, false},
        {"name with a line feed", [](Json& d) { d["inbounds"][0]["settings"]["name"] = "tun\n"; }, false},
        {"name of 33", [](Json& d) { d["inbounds"][0]["settings"]["name"] = "t" + std::string(32, 'x'); },
         false},
        {"name of 32", [](Json& d) { d["inbounds"][0]["settings"]["name"] = "t" + std::string(31, 'x'); },
         true},
        {"no outbounds", [](Json& d) { d["outbounds"] = Json::array(); }, false},
        {"nine outbounds",
         [](Json& d) {
             // The base document has two outbounds, so seven more make nine, one above the
             // accepted number.
             for (int i = 0; i < 7; ++i)
                 d["outbounds"].push_back(d["outbounds"][1]);
         },
         false},
        {"eight outbounds",
         [](Json& d) {
             // Six copies bring the count to eight, which is still accepted. The copies share the
             // tag "direct", so repeated tags are no ground for refusal here.
             for (int i = 0; i < 6; ++i)
                 d["outbounds"].push_back(d["outbounds"][1]);
         },
         true},
        {"outbound of unknown protocol", [](Json& d) { d["outbounds"][1]["protocol"] = "loopback"; }, false},
        {"no proxy tag", [](Json& d) { d["outbounds"][0]["tag"] = "main"; }, false},
        {"dialer proxy",
         [](Json& d) { d["outbounds"][0]["streamSettings"]["sockopt"]["dialerProxy"] = "direct"; }, false},
        {"dialerProxy elsewhere", [](Json& d) { d["routing"]["dialerProxy"] = "direct"; }, true},
        {"listen inside routing",
         [](Json& d) {
             // Adds the object {"listen": 1} to the rules array. The value is a plain number and
             // the place is deep inside routing, so the refusal hangs on the member name rather
             // than on an address or a position.
             d["routing"]["rules"].push_back({{"listen", 1}});
         },
         false},
        {"listen in outbound settings", [](Json& d) { d["outbounds"][1]["settings"]["listen"] = 1; }, false},
        {"allowInsecure", [](Json& d) { d["outbounds"][0]["streamSettings"]["allowInsecure"] = false; },
         false},
        {"aLLowinSecure in a text", [](Json& d) { d["routing"]["note"] = "aLLowinSecure"; }, false},
        // The core matches member names without regard to case, and of two
        // that differ only in case the later wins.
        {"Listen on the inbound", [](Json& d) { d["inbounds"][0]["Listen"] = "0.0.0.0"; }, false},
        {"a socks protocol beside the tun one",
         [](Json& d) {
             // The lower-case "protocol" with the value "tun" stays in the document beside this
             // one. A lookup of the exact name would find "tun" and miss the second member.
             d["inbounds"][0]["Protocol"] = "socks";
             d["inbounds"][0]["port"] = 10899;
         },
         false},
        {"protocol in another case only",
         [](Json& d) {
             // Erasing the old member first leaves a single spelling. The case then shows that a
             // lone "PROTOCOL" is found and accepted, so unusual case alone is not refused.
             d["inbounds"][0].erase("protocol");
             d["inbounds"][0]["PROTOCOL"] = "tun";
         },
         true},
        {"names differing by case in routing", [](Json& d) { d["routing"]["Rules"] = Json::array(); }, false},
        {"listen with a long s", [](Json& d) { d["routing"]["li\u017Ften"] = 1; }, false},
        {"allowinsecure with a long s",
         [](Json& d) { d["outbounds"][0]["streamSettings"]["allowin\u017Fecure"] = true; }, false},
        {"top-level keys in another case",
         [](Json& d) {
             // Copied under the new name before the old one is erased, so the content survives and
             // one spelling remains. Leaving both would be refused, as the case with "Rules"
             // beside "rules" shows.
             d["Routing"] = d["routing"];
             d.erase("routing");
             // Both the key and the member inside it change case, so the rule on which members a
             // log may have must ignore case as well.
             d["LOG"] = {{"LogLevel", "debug"}};
             d.erase("log");
         },
         true},
        {"unknown top-level key in another case", [](Json& d) { d["API"] = Json::object(); }, false},
        {"log with another key in another case", [](Json& d) { d["log"]["Access"] = "a.log"; }, false},
        {"name in another case", [](Json& d) { d["inbounds"][0]["settings"]["Name"] = "0tun"; }, false},
        {"dialer proxy in another case",
         [](Json& d) {
             d["outbounds"][0]["StreamSettings"] = {{"SockOpt", {{"DialerProxy", "direct"}}}};
         },
         false},
        {"dialer proxy under a sockopt with the Kelvin sign",
         [](Json& d) {
             // The Kelvin sign U+212A folds to the letter k, just as the long s U+017F folds to s.
             // The name therefore equals "sockopt" under Unicode case folding, though lower-casing
             // ASCII letters alone would leave it different.
             d["outbounds"][0]["streamSettings"]["soc\u212Aopt"] = {{"dialerProxy", "direct"}};
         },
         false},
        {"proxy settings",
         [](Json& d) {
             // Refused although no outbound in the document carries the tag "chain", so the
             // presence of the member is enough.
             d["outbounds"][0]["proxySettings"] = {{"tag", "chain"}};
         },
         false},
        {"proxy settings in another case",
         [](Json& d) {
             d["outbounds"][0]["ProxySettings"] = {{"tag", "chain"}};
         },
         false},
        {"value at depth 15", [](Json& d) { d["routing"]["n"] = nestedTo(15); }, true},
        {"value at depth 16", [](Json& d) { d["routing"]["n"] = nestedTo(16); }, false},
    };
    // An expectation that fails does not stop the loop, so one run reports every row that went
    // wrong.
    for (const auto& c : cases)
        EXPECT_EQ(admitted(c.change), c.accepted) << c.what;
}

// Pins the length limit at 262,144 characters, which is 256 * 1024, and checks that input which is
// malformed or of the wrong shape is refused in the same way as a broken rule.
TEST(XrayConfigCheck, LengthAndDecoding) {
    EXPECT_TRUE(admitted(paddedTo(262'144)));
    EXPECT_FALSE(admitted(paddedTo(262'145)));
    EXPECT_FALSE(admitted(QStringLiteral("{")));
    // Well-formed JSON, but the top level is an array. The next line has an object at the top and
    // fails for want of its required members.
    EXPECT_FALSE(admitted(QStringLiteral("[]")));
    EXPECT_FALSE(admitted(QStringLiteral("{}")));
    EXPECT_FALSE(admitted(QString()));
    // Refused as no JSON, before the walk or any copy could recurse.
    const QByteArray deep = "{\"a\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + ",\"b\":1}";
    // The text has 5 + 100,000 + 100,000 + 7 = 200,012 characters. That is below the length limit,
    // so the refusal has to come from the nesting and not from the size.
    EXPECT_FALSE(admitted(QString::fromLatin1(deep)));
}

// Compares the whole output text, so a changed member order or added white space fails as well as
// a wrong value.
TEST(WindowsRuntimeConfig, PatchesTheTunInboundKeepingMemberOrder) {
    Json document = baseDocument();
    // "dns" stands first and holds a value to be replaced. In the result it is still first, "mtu"
    // and "name" keep their values, and the members that were absent follow after them.
    document["inbounds"][0]["settings"] = {{"dns", "old"}, {"mtu", 1400}, {"name", "zm0"}};
    const QString patched = windowsRuntimeConfig(text(document));
    EXPECT_EQ(
        patched.toStdString(),
        R"({"log":{"loglevel":"warning"},"inbounds":[{"tag":"tun-in","protocol":"tun","settings":)"
        R"({"dns":["172.19.0.2"],"mtu":1400,"name":"zm0","gateway":["172.19.0.1/30","fdfe:dcba:9876::1/126"],)"
        R"("autoSystemRoutingTable":["0.0.0.0/0","::/0"],"autoOutboundsInterface":"auto"}}],)"
        R"("outbounds":[{"tag":"proxy","protocol":"trojan","settings":{"servers":[{"address":"a.example.com",)"
        R"("port":443}]},"streamSettings":{"security":"tls"}},{"tag":"direct","protocol":"freedom"}],)"
        R"("routing":{"rules":[]}})");
    EXPECT_EQ(windowsRuntimeInterfaceName(patched), QStringLiteral("zm0"));
}

// The patch has to reuse a member that differs only in case. Adding a lower-case "dns" beside
// "DNS" would produce the kind of pair that the admission check refuses.
TEST(WindowsRuntimeConfig, WritesIntoMembersOfAnotherCase) {
    Json document = baseDocument();
    // Removed first so that "Settings" is the one spelling in the document and the patch has a
    // single place to write to.
    document["inbounds"][0].erase("settings");
    document["inbounds"][0]["Settings"] = {{"Name", "zm0"}, {"DNS", "old"}};
    const QString patched = windowsRuntimeConfig(text(document));
    // "DNS" keeps its spelling and position and takes the new value, while members that had no
    // counterpart are appended under their usual names.
    EXPECT_EQ(Json::parse(patched.toStdString())["inbounds"][0]["Settings"].dump(),
              R"({"Name":"zm0","DNS":["172.19.0.2"],"gateway":["172.19.0.1/30","fdfe:dcba:9876::1/126"],)"
              R"("autoSystemRoutingTable":["0.0.0.0/0","::/0"],"autoOutboundsInterface":"auto"})");
    EXPECT_EQ(windowsRuntimeInterfaceName(patched), QStringLiteral("zm0"));
}

// Four ways of giving no adapter name lead to the same result: settings missing, null or empty,
// and a name that is null.
TEST(WindowsRuntimeConfig, AbsentOrNullSettingsAndNameGetTheDefaultAdapter) {
    const std::function<void(Json&)> changes[] = {
        [](Json& d) { d["inbounds"][0].erase("settings"); },
        [](Json& d) { d["inbounds"][0]["settings"] = nullptr; },
        [](Json& d) { d["inbounds"][0]["settings"] = Json::object(); },
        [](Json& d) { d["inbounds"][0]["settings"]["name"] = nullptr; },
    };
    for (const auto& change : changes) {
        Json document = baseDocument();
        change(document);
        const QString patched = windowsRuntimeConfig(text(document));
        EXPECT_EQ(windowsRuntimeInterfaceName(patched), QStringLiteral("xray0")) << patched.toStdString();
        const Json settings = Json::parse(patched.toStdString())["inbounds"][0]["settings"];
        // "mtu" is left out of this list because three of the four changes drop it from the
        // settings.
        for (const char* key : {"name", "gateway", "dns", "autoSystemRoutingTable", "autoOutboundsInterface"})
            EXPECT_TRUE(settings.contains(key)) << key;
    }
}

TEST(WindowsRuntimeConfig, RefusalsAreFormatErrors) {
    Json listening = baseDocument();
    listening["routing"]["listen"] = 1;
    // The document goes straight to the patch, without a call to the check beforehand, so
    // windowsRuntimeConfig must apply the admission rules itself.
    EXPECT_THROW(windowsRuntimeConfig(text(listening)), FormatError);
    // The escaped form passes the raw text check but not the re-encoded one.
    EXPECT_THROW(windowsRuntimeConfig(QStringLiteral(
                     R"({"inbounds":[{"protocol":"tun"}],"outbounds":[{"protocol":"freedom","tag":"proxy",)"
                     R"("settings":{"\u0061llowInsecure":true}}]})")),
                 FormatError);
    EXPECT_THROW(windowsRuntimeInterfaceName(text(baseDocument())), FormatError); // no name yet
}
