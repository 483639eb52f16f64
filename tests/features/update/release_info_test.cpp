/*
 * Tests how release documents are read and judged, without a network. AppReleaseInfo::parse is the
 * strict reader and gives an empty result on bad input, while AppRelease::fromLatest asks for
 * fewer members and throws FormatError. Most cases start from an accepted document and use with()
 * to change or drop one member, so a failure points to that member. The rest covers the kind of
 * update, the addresses and file names of releases, and AppInfoApi fed by a fake request function.
 */
#include "core/errors/errors.h"
#include "features/update/data/app_info_api.h"
#include "features/update/data/app_release.h"
#include "features/update/data/release_info.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <string>

using namespace zm;
using namespace zm::update;
using json::Json;

namespace {

// The length of a SHA-256 digest in hex. The parentheses matter: with braces the two values would
// be taken as a list of characters and give a text of length two.
const std::string kSha(64, 'a');

Json validDocument() {
    return Json{{"version", "1.2.0"},
                {"build", 160},
                {"url", "https://zomel-standin.example/releases/zomel-setup-1.2.0.exe"},
                {"sha256", kSha},
                {"size", 1500},
                {"min_supported_build", 150},
                {"notes", ""},
                {"released_at", "2026-12-01T08:00:00Z"}};
}

// Works on its own copy, so the caller's document stays unchanged and calls can be nested to alter
// several members. A discarded value means "remove the key"; null could not serve for that,
// because a member that is present but null is a case of its own below.
Json with(Json document, const std::string& key, Json value) {
    if (value.is_discarded())
        document.erase(key);
    else
        document[key] = std::move(value);
    return document;
}

const Json kMissing = Json(Json::value_t::discarded);

TEST(AppReleaseInfoTest, ReadsFlatOrWrappedDocuments) {
    for (const Json& value : {validDocument(), Json{{"data", validDocument()}}}) {
        const auto info = AppReleaseInfo::parse(value);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->version, "1.2.0");
        EXPECT_EQ(info->build, 160);
        EXPECT_EQ(info->minSupportedBuild, 150);
        EXPECT_EQ(info->url, "https://zomel-standin.example/releases/zomel-setup-1.2.0.exe");
        EXPECT_EQ(info->notes, "");
    }
    // Integers may come as integer texts; the digest is kept in lower case.
    const std::string upper(64, 'F');
    const auto info = AppReleaseInfo::parse(
        with(with(with(validDocument(), "build", "161"), "min_supported_build", "-3"), "sha256", upper));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->build, 161);
    // The sign is kept: a negative minimum is neither refused nor raised to 0.
    EXPECT_EQ(info->minSupportedBuild, -3);
    EXPECT_EQ(info->sha256, QString(64, u'f'));
    // A numeric certificate digest is not a text and is ignored; a valid one passes.
    EXPECT_TRUE(AppReleaseInfo::parse(with(validDocument(), "cert_sha256", 12)));
    EXPECT_TRUE(AppReleaseInfo::parse(with(validDocument(), "cert_sha256", kSha)));
}

TEST(AppReleaseInfoTest, RejectsIncompleteOrInvalidDocuments) {
    struct Case {
        const char* name;
        Json value;
    };
    // Near misses show where the strict reader draws the line. 160.0 is whole but stored as a
    // floating-point number, so it fails, and "160 " fails for its trailing blank although the
    // text "161" passes above. The certificate digest may be absent or a number, but once it is a
    // text its length counts: 40 characters sink the whole document.
    const std::vector<Case> cases = {
        {"not an object", Json::array({validDocument()})},
        {"no released_at", with(validDocument(), "released_at", kMissing)},
        {"released_at not a date", with(validDocument(), "released_at", "yesterday")},
        {"no size", with(validDocument(), "size", kMissing)},
        {"size not integral", with(validDocument(), "size", "1.5k")},
        {"build fractional", with(validDocument(), "build", 160.0)},
        {"build a boolean", with(validDocument(), "build", true)},
        {"build text with blank", with(validDocument(), "build", "160 ")},
        {"no minimum", with(validDocument(), "min_supported_build", kMissing)},
        {"version a number", with(validDocument(), "version", 1)},
        {"notes null", with(validDocument(), "notes", nullptr)},
        {"url missing", with(validDocument(), "url", kMissing)},
        {"digest too short", with(validDocument(), "sha256", std::string(63, 'a'))},
        {"digest not hex", with(validDocument(), "sha256", std::string(63, 'a') + "g")},
        {"certificate digest of wrong length", with(validDocument(), "cert_sha256", std::string(40, 'a'))},
        {"wrapped invalid", Json{{"data", with(validDocument(), "size", kMissing)}}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(AppReleaseInfo::parse(c.value)) << c.name;
}

// The minimum is compared before the build. Build 156 against release 160 is optional while the
// minimum is 150, and becomes forced once the minimum is 157, with the release's build unchanged.
// A running build equal to both the minimum and the release would be current, not forced.
TEST(UpdatePolicyTest, KindFollowsMinimumThenBuild) {
    AppReleaseInfo release;
    release.build = 160;
    release.minSupportedBuild = 150;
    EXPECT_EQ(updateKindFor(156, release), UpdateKind::optional);
    EXPECT_EQ(updateKindFor(160, release), UpdateKind::current);
    release.minSupportedBuild = 157;
    EXPECT_EQ(updateKindFor(156, release), UpdateKind::forced);
    // A build number that is not one counts as 0.
    EXPECT_EQ(buildNumberOf(QStringLiteral("156")), 156);
    EXPECT_EQ(buildNumberOf(QStringLiteral("dev")), 0);
    EXPECT_EQ(buildNumberOf(QString()), 0);
    // The number is taken after the last plus, so "1.0+rc+7" gives 7. A text without a plus gives
    // 0.
    EXPECT_EQ(buildOfVersionText(QStringLiteral("1.0.0+100")), 100);
    EXPECT_EQ(buildOfVersionText(QStringLiteral("1.0+rc+7")), 7);
    EXPECT_EQ(buildOfVersionText(QStringLiteral("1.0.0")), 0);
}

TEST(ReleaseUrlTest, OnlyHttpsOnPort443OfTheReleaseHosts) {
    // Hosts must match as a whole: another subdomain fails, and so does a longer name that merely
    // starts with an allowed one. Case does not matter, since QUrl lowers the host, and an
    // explicit 443 equals no port. A user name is refused even without a password.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://zomel-standin.example/a.exe", true},
        {"https://www.zomel-standin.example/a.exe", true},
        {"https://API.zomel-standin.example/v1/app/latest?platform=windows", true},
        {"https://zomel-standin.example:443/a.exe", true},
        {"https://zomel-standin.example:8443/a.exe", false},
        {"https://user@zomel-standin.example/a.exe", false},
        {"https://user:pw@zomel-standin.example/a.exe", false},
        {"http://zomel-standin.example/a.exe", false},
        {"https://cdn.zomel-standin.example/a.exe", false},
        {"https://zomel-standin.example.evil.example/a.exe", false},
        {"https:///a.exe", false},
        {"/relative/a.exe", false},
    };
    for (const auto& [text, allowed] : cases)
        EXPECT_EQ(releaseUrlAllowed(QUrl(QString::fromUtf8(text))), allowed) << text;
}

TEST(ReleaseUrlTest, FileNameIsTheSanitisedLastSegment) {
    // The path is split before its escapes are decoded, so the %2F in "a%2F..%5Cb.exe" does not
    // start a new segment; it becomes an underscore like the backslash, giving "a_.._b.exe". Each
    // character that is not kept turns into one underscore, so three Chinese characters give
    // three. An empty segment or one made only of dots falls back to the fixed name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://h.example/r/zomel-setup_1.2.0.exe?x=1#y", "zomel-setup_1.2.0.exe"},
        {"https://h.example/r/", "zomel-update.bin"},
        {"https://h.example", "zomel-update.bin"},
        {"https://h.example/r/..", "zomel-update.bin"},
        {"https://h.example/r/%2E", "zomel-update.bin"},
        {"https://h.example/r/setup%20(1)%20[x].exe", "setup__1___x_.exe"},
        {"https://h.example/r/a%2F..%5Cb.exe", "a_.._b.exe"},
        {"https://h.example/r/安装包.exe", "___.exe"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(releaseFileName(QUrl(QString::fromUtf8(url))), QString::fromUtf8(name)) << url;
}

TEST(AppReleaseTest, AboutScreenReadingIsStricterOnKindsAndLooserOnMembers) {
    // Has no url, sha256, size or released_at, which this reader does without. Its build of 100.0
    // is accepted as a whole number, where the strict reader refuses 160.0.
    const Json minimal{{"version", "1.2.0"}, {"notes", "修复"}, {"build", 100.0}};
    const AppRelease release = AppRelease::fromLatest(minimal, 100);
    EXPECT_EQ(release.version, "1.2.0");
    EXPECT_EQ(release.notes, "修复");
    EXPECT_EQ(release.build, 100);
    EXPECT_FALSE(release.forced);
    EXPECT_FALSE(release.url);

    // Forced means the minimum lies above the running build, here the second argument: 101.0
    // exceeds 100, while an equal 100 does not. The text "200" is passed over, so it neither
    // forces the update nor fails the document.
    EXPECT_TRUE(AppRelease::fromLatest(with(minimal, "min_supported_build", 101.0), 100).forced);
    EXPECT_FALSE(AppRelease::fromLatest(with(minimal, "min_supported_build", 100), 100).forced);
    EXPECT_FALSE(AppRelease::fromLatest(with(minimal, "min_supported_build", "200"), 100).forced);

    const std::vector<std::pair<const char*, Json>> invalid = {
        {"build as text", with(minimal, "build", "100")},
        {"build with fraction", with(minimal, "build", 100.5)},
        {"no build", with(minimal, "build", kMissing)},
        {"empty version", with(minimal, "version", "")},
        {"notes missing", with(minimal, "notes", kMissing)},
        {"not an object", Json::array()},
    };
    for (const auto& [name, value] : invalid) {
        try {
            AppRelease::fromLatest(value, 100);
            // Reached only if nothing was thrown. The try block stands in for EXPECT_THROW because
            // the message is compared too, and an exception of another type passes the handler and
            // fails the test.
            ADD_FAILURE() << name;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "更新信息无效") << name;
        }
    }
}

TEST(AppReleaseTest, SafeLinkAcceptsAnyHttpsHostWithoutUserOrBadPort) {
    const std::vector<std::pair<Json, std::optional<QString>>> cases = {
        {"https://downloads.example.org/zomel.exe",
         QStringLiteral("https://downloads.example.org/zomel.exe")},
        {"HTTPS://Example.ORG:8443/a b", QStringLiteral("https://example.org:8443/a%20b")},
        // The query as published, only what a link cannot carry escaped.
        {"https://example.org/a?x=%2b%2f&y=%7E&z=%41+?&&#f",
         QStringLiteral("https://example.org/a?x=%2b%2f&y=%7E&z=%41+?&&#f")},
        {"https://example.org/a?q=中 x", QStringLiteral("https://example.org/a?q=%E4%B8%AD%20x")},
        {"http://example.org/a", std::nullopt},
        {"https:///a", std::nullopt},
        {"https://u@example.org/a", std::nullopt},
        {"https://example.org:0/a", std::nullopt},
        {"https://example.org:70000/a", std::nullopt},
        {"not a url", std::nullopt},
        {42, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(safeReleaseLink(value), expected) << value.dump();
}

TEST(AppInfoApiTest, AsksForTheWindowsReleaseAndComparesWithTheAppBuild) {
    QueryMap asked;
    AppInfoApi api([&](QueryMap query) -> Task<Json> {
        asked = query;
        co_return Json{{"version", "1.3.0"},
                       {"notes", ""},
                       {"build", 170},
                       {"min_supported_build", 101},
                       {"url", "https://zomel-standin.example/a.exe"}};
    });
    const AppRelease release = test::await(api.latest());
    EXPECT_EQ(asked, (QueryMap{{QStringLiteral("platform"), {QStringLiteral("windows")}}}));
    EXPECT_EQ(AppInfoApi::appVersionBuild(), 100);
    // The minimum of 101 is just above the app's own build of 100. If that build rises, the
    // minimum in the fake answer must rise too, or the release is no longer forced.
    EXPECT_TRUE(release.forced);
    EXPECT_EQ(release.url, QStringLiteral("https://zomel-standin.example/a.exe"));

    // Notes and build are absent, so the reader's FormatError has to come out through the awaited
    // task.
    AppInfoApi broken([](QueryMap) -> Task<Json> { co_return Json{{"version", "1.3.0"}}; });
    EXPECT_THROW(test::await(broken.latest()), FormatError);
}

} // namespace
