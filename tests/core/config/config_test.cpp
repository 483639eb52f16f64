/*
 * Checks the rules for two configured addresses: the base URL of the API and the support link.
 * Each predicate is tried at its limits and with near misses, and the throwing form of the URL
 * check must refuse with a fixed message.
 */
#include "core/config/api_base_url.h"
#include "core/config/support_link.h"
#include "core/errors/errors.h"

#include <gtest/gtest.h>

using namespace zm;

TEST(ApiBaseUrl, AcceptsOnlyAnHttpsOriginOfAPublicHost) {
    // DNS allows 63 characters in a label, so these two lie on either side of the limit.
    const QString label63(63, 'a');
    const QString label64(64, 'a');
    // A lone trailing slash and a port are accepted; a path, query, fragment or user name is not.
    // The host needs at least two labels and may not be an IP address or end in a local or
    // reserved name. Blanks and a final newline are refused rather than trimmed.
    const struct {
        QString url;
        bool ok;
    } cases[] = {
        {"https://api.zomelvpn.com", true},
        {"https://api.zomelvpn.com/", true},
        {"https://api.zomelvpn.com:8443", true},
        {"https://api.xn--fiqs8s.com", true},
        {"https://xn--fiqs8s.xn--55qx5d.cn", true},
        {"https://" + label63 + ".com", true},
        {"https://" + label64 + ".com", false},
        {"https://api.zomelvpn.com/v1", false},
        {"http://api.zomelvpn.com", false},
        {"https://user@api.zomelvpn.com", false},
        {"https://api.zomelvpn.com?x=1", false},
        {"https://api.zomelvpn.com#f", false},
        {"https://203.0.113.7", false},
        {"https://[2001:db8::1]", false},
        {"https://localhost", false},
        {"https://LOCALHOST", false},
        {"https://printer.local", false},
        {"https://a.localhost", false},
        {"https://a.test", false},
        {"https://a.invalid", false},
        {"https://intranet", false},
        {"https://-bad.com", false},
        {"https://bad-.com", false},
        {"https://a..com", false},
        {"https://a_b.com", false},
        {" https://api.zomelvpn.com", false},
        {"https://api.zomelvpn.com ", false},
        {"https://api.zomelvpn.com\n", false},
        {"https://api.zomelvpn.com:0", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSecureApiBaseUrl(c.url), c.ok) << c.url.toStdString();
}

TEST(ApiBaseUrl, CheckedAddressThrowsTheStateError) {
    // An accepted address comes back unchanged.
    EXPECT_EQ(checkedApiBaseUrl("https://api.zomelvpn.com"), "https://api.zomelvpn.com");
    try {
        checkedApiBaseUrl("http://api.zomelvpn.com");
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("正式构建必须使用有效的 HTTPS API 域名"));
    }
    EXPECT_NO_THROW(checkedApiBaseUrl()); // the configured address of this build is valid
}

TEST(SupportLink, OnlyATelegramUsernameLinkCounts) {
    // The dev build carries the stand-in link; the product none yet.
    EXPECT_EQ(kSupportAvailable, config::kBuildConfig == std::string_view("dev"));
    EXPECT_TRUE(isSupportLink("https://t.me/zomel_help"));
    // The name may have 32 characters: "a" and 31 digits pass, one digit more fails. Four
    // characters, as in "abc1", are too few, and the first must not be a digit.
    EXPECT_TRUE(isSupportLink("https://t.me/a" + QString(31, '1')));
    EXPECT_FALSE(isSupportLink("https://t.me/a" + QString(32, '1')));
    EXPECT_FALSE(isSupportLink("https://t.me/abc1"));
    EXPECT_FALSE(isSupportLink("https://t.me/1abcd"));
    EXPECT_FALSE(isSupportLink("https://t.me/zomel_help\n"));
    EXPECT_FALSE(isSupportLink("https://t.me/zomel_help?start=1"));
    EXPECT_FALSE(isSupportLink("http://t.me/zomel_help"));
    EXPECT_FALSE(isSupportLink(""));
    // The string_view form also works at compile time, so a bad constant can stop the build. It
    // refuses the hyphen.
    static_assert(isSupportLink(std::string_view("https://t.me/zomel_help")));
    static_assert(!isSupportLink(std::string_view("https://t.me/zomel-help")));
}
