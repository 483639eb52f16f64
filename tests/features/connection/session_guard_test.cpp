/*
 * These table-driven tests pin down the rules for a lost connection: what to do next, which line
 * may replace the current one, how long to wait and what notice to show. The first test checks
 * decideRecovery as a whole, and the later ones check rules that show up in its results, such as
 * the area comparison, the choice of replacement and the backoff delay. A changed rule can
 * therefore fail in two places, for example a new delay in both the backoff list and the recovery
 * table. The tests share no state; they build their lines with two small helpers and label table
 * rows for failure output.
 */
#include "features/connection/data/session_guard.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace zm;
using namespace zm::connection;
using namespace std::chrono_literals;

namespace {

// The result is a line that can serve as a replacement unless a row spoils it: available, with one
// protocol. Rows then change just the property they are about.
NodeItem line(QString id, QString country, QString name, QString region = QStringLiteral("亚洲")) {
    NodeItem n;
    n.id = std::move(id);
    n.countryCode = std::move(country);
    n.name = std::move(name);
    n.region = std::move(region);
    n.available = true;
    n.protocols = {QStringLiteral("WIREGUARD")};
    return n;
}

// The node is taken by value, so the change touches a copy and the caller's line stays as it was.
// This lets a table row adjust one field inside an initializer.
NodeItem with(NodeItem n, const std::function<void(NodeItem&)>& change) {
    change(n);
    return n;
}

} // namespace

TEST(SessionGuard, DecideRecovery) {
    const NodeItem tokyo = line("1", "JP", "东京 A");
    const NodeItem osaka = line("2", "JP", "大阪");
    const NodeItem seoul = line("3", "KR", "首尔");
    const NodeItem unknown = line("4", "ZZ", "未知");
    // The current line is itself in the list, so a switch away from tokyo has to pass over "1" and
    // land on "2", the other JP line.
    const NodeList lines{tokyo, osaka, seoul, unknown};
    const QString protectedNotice = QStringLiteral("已保护。流量已拦住，点「断开」才会恢复本地网络。");
    const QString noArea = QStringLiteral("无法判断线路所在地区，不会跨地区切换。重连中。");
    const QString noOther = QStringLiteral("同一地区没有其他可用线路，不会跨地区切换。重连中。");

    // The excluded set comes last and has a default, so rows that exclude nothing can leave it
    // out.
    struct Case {
        const char* what;
        bool autoRecover;
        std::optional<NodeItem> current;
        int attempt;
        bool protect;
        NodeList lines;
        bool networkChanged;
        RecoveryDecision expected;
        QSet<QString> excluded = {};
    };
    using A = RecoveryAction;
    // Attempts count from 1 while backoffDelay counts from 0, so attempt 3 waits 8s, the delay at
    // index 2, and attempt 7 waits 30s. A network change starts over at 2s on the same line, even
    // at attempt 5. With autoRecover off no line is named and the delay is 0ms: protection decides
    // between hold and release. Switching begins at attempt 3 and needs another line in the same
    // area; otherwise the same line is retried and the notice says why.
    const std::vector<Case> cases{
        {"off, protected",
         false,
         tokyo,
         3,
         true,
         lines,
         true,
         {A::hold, std::nullopt, 0ms, protectedNotice, true}},
        {"off, unprotected",
         false,
         tokyo,
         3,
         false,
         lines,
         false,
         {A::release, std::nullopt, 0ms, "", false}},
        {"first attempt", true, tokyo, 1, false, lines, false, {A::retrySame, "1", 2s, "重连中", false}},
        {"first attempt, protected",
         true,
         tokyo,
         1,
         true,
         lines,
         false,
         {A::retrySame, "1", 2s, "重连中 · 已保护", true}},
        {"second attempt", true, tokyo, 2, false, lines, false, {A::retrySame, "1", 4s, "重连中", false}},
        {"no current line",
         true,
         std::nullopt,
         4,
         true,
         lines,
         false,
         {A::retrySame, std::nullopt, 16s, "重连中 · 已保护", true}},
        {"third attempt switches in the area",
         true,
         tokyo,
         3,
         false,
         lines,
         false,
         {A::switchLine, "2", 8s, "已切换线路 · 大阪", false}},
        {"protected switch",
         true,
         tokyo,
         4,
         true,
         lines,
         false,
         {A::switchLine, "2", 16s, "已切换线路 · 大阪 · 已保护", true}},
        {"network change at attempt 5",
         true,
         tokyo,
         5,
         true,
         lines,
         true,
         {A::retrySame, "1", 2s, "网络已切换，重连中 · 已保护", true}},
        {"network change, unprotected",
         true,
         tokyo,
         1,
         false,
         lines,
         true,
         {A::retrySame, "1", 2s, "网络已切换，重连中", false}},
        {"unknown area", true, unknown, 3, false, lines, false, {A::retrySame, "4", 8s, noArea, false}},
        {"no other line in the area",
         true,
         seoul,
         7,
         false,
         lines,
         false,
         {A::retrySame, "3", 30s, noOther, false}},
        {"attempt 100", true, seoul, 100, false, lines, false, {A::retrySame, "3", 30s, noOther, false}},
        {"the only candidate is excluded",
         true,
         tokyo,
         3,
         false,
         lines,
         false,
         {A::switchLine, "2", 8s, "已切换线路 · 大阪", false},
         {"2"}},
        {"never across areas",
         true,
         seoul,
         3,
         false,
         NodeList{seoul, tokyo},
         false,
         {A::retrySame, "3", 8s, noOther, false}},
    };
    for (const Case& c : cases) {
        // The arguments do not follow the field order of Case: excluded is last there but second
        // here. Three of them are plain bools, which the compiler would let you swap unnoticed.
        const auto got = decideRecovery(c.autoRecover, c.excluded, c.current, c.attempt, c.protect, c.lines,
                                        c.networkChanged);
        // Fields are compared one by one with EXPECT, so a failure shows which field differs and
        // the remaining fields and rows still run.
        EXPECT_EQ(got.action, c.expected.action) << c.what;
        EXPECT_EQ(got.lineId, c.expected.lineId) << c.what;
        EXPECT_EQ(got.delay, c.expected.delay) << c.what;
        EXPECT_EQ(got.notice, c.expected.notice) << c.what;
        EXPECT_EQ(got.protectionWanted, c.expected.protectionWanted) << c.what;
    }
}

TEST(SessionGuard, ReplacementCandidatesAndOrder) {
    // The plain numeric id puts the current line in the "node" family, which the family rows below
    // depend on.
    const NodeItem current = line("10", "JP", "东京");
    struct Case {
        const char* what;
        NodeList lines;
        QSet<QString> excluded;
        std::optional<QString> chosen;
    };
    // 50 users on a capacity of 50 is the boundary: a line counts as full when the two are equal,
    // not only above it.
    const auto full = [](NodeItem n) {
        return with(std::move(n), [](NodeItem& x) {
            x.onlineCount = 50;
            x.capacityUsers = 50;
        });
    };
    const auto recommended = [](NodeItem n) {
        return with(std::move(n), [](NodeItem& x) { x.isRecommended = true; });
    };
    // Candidates that pass the filters are ranked by not being excluded, then same family, then
    // recommended, then name, then id. Exclusion only lowers the rank: "e5" beats the excluded
    // "11" despite its family, yet an excluded line is still chosen when it is the only one, as
    // the recovery table shows.
    const std::vector<Case> cases{
        {"itself only", {current}, {}, std::nullopt},
        {"unavailable",
         {with(line("11", "JP", "a"), [](NodeItem& x) { x.available = false; })},
         {},
         std::nullopt},
        {"saturated",
         {with(line("11", "JP", "a"), [](NodeItem& x) { x.saturated = true; })},
         {},
         std::nullopt},
        {"full", {full(line("11", "JP", "a"))}, {}, std::nullopt},
        {"capacity 0 is never full",
         {with(line("11", "JP", "a"),
               [](NodeItem& x) {
                   // 99 users against a capacity of 0 would look full by plain comparison, so zero
                   // has to mean that no limit is known.
                   x.onlineCount = 99;
                   x.capacityUsers = 0;
               })},
         {},
         "11"},
        {"other country", {line("11", "KR", "a")}, {}, std::nullopt},
        {"country code compared trimmed and upper case", {line("11", " jp ", "a")}, {}, "11"},
        {"recommended first", {line("11", "JP", "a"), recommended(line("12", "JP", "z"))}, {}, "12"},
        {"unless excluded", {line("11", "JP", "a"), recommended(line("12", "JP", "z"))}, {"12"}, "11"},
        {"same family before recommended",
         {recommended(line("w5", "JP", "a")), line("12", "JP", "z")},
         {},
         "12"},
        {"excluded before family", {line("11", "JP", "a"), line("e5", "JP", "a")}, {"11"}, "e5"},
        {"name, then id", {line("13", "JP", "b"), line("12", "JP", "b"), line("11", "JP", "c")}, {}, "12"},
        // Code units, not collation: "Z" (U+005A) sorts before "a", ASCII before CJK.
        {"names by code units",
         {line("11", "JP", "a"), line("12", "JP", "Z"), line("13", "JP", "东")},
         {},
         "12"},
        {"ids by code units",
         {line("9", "JP", "x"), line("10a", "JP", "x"), line("100", "JP", "x")},
         {},
         "100"},
    };
    for (const Case& c : cases) {
        // The current line is passed separately from the list, which in these rows mostly does not
        // contain it.
        const auto got = replacement(current, c.lines, c.excluded);
        EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, c.chosen) << c.what;
    }

    // A region area: the same region in its own case only.
    const NodeItem here = line("20", "", "x", "Europe");
    // With an empty country code on both sides, the region decides the area.
    EXPECT_EQ(replacement(here, {line("21", "", "y", "Europe")}, {})->id, "21");
    EXPECT_FALSE(replacement(here, {line("21", "", "y", "EUROPE")}, {}));
    // Equal regions are not enough when the region is "other": it names no area, so nothing
    // matches it.
    EXPECT_FALSE(replacement(line("20", "", "x", "other"), {line("21", "", "y", "other")}, {}));
}

TEST(SessionGuard, LineArea) {
    // A country that is blank after trimming counts as absent and the region takes over, trimmed
    // but with its case kept: " Europe " gives "region:Europe". The full-width letters are
    // refused, so only ASCII letters make a code.
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> cases{
        {"JP", "亚洲", "country:JP"},
        {" jp\t", "", "country:JP"},
        {"ZZ", "ASIA", std::nullopt},
        {"xx", "ASIA", std::nullopt},
        {"JPN", "ASIA", std::nullopt}, // a code that is present but invalid,
                                       // whatever the region
        {"J1", "ASIA", std::nullopt},
        {"ＪＰ", "ASIA", std::nullopt},
        {"", " Europe ", "region:Europe"},
        {"  ", "Asia", "region:Asia"},
        {"", "", std::nullopt},
        {"", "  ", std::nullopt},
        {"", "Other", std::nullopt},
        {"", "OTHER", std::nullopt},
    };
    for (const auto& [country, region, area] : cases)
        EXPECT_EQ(lineArea(country, region), area) << country.toStdString() << "/" << region.toStdString();

    // Neither line has an area here. Two empty optionals compare equal, so comparing the lineArea
    // results alone would wrongly join lines of unknown place.
    EXPECT_FALSE(sameLineArea(line("1", "ZZ", "a"), line("2", "ZZ", "b")));
    EXPECT_TRUE(sameLineArea(line("1", "JP", "a"), line("2", "jp", "b")));
}

TEST(SessionGuard, SmallRules) {
    // The delay doubles from 2s and is capped at 30s, so index 4 gives 30s rather than 32s.
    // Negative indexes act like 0.
    const std::vector<std::pair<int, Millis>> backoff{{-3, 2s}, {0, 2s},  {1, 4s},  {2, 8s},
                                                      {3, 16s}, {4, 30s}, {5, 30s}, {99, 30s}};
    for (const auto& [index, delay] : backoff)
        EXPECT_EQ(backoffDelay(index), delay) << index;

    // A missing or negative sample counts as bad, and the limit itself is bad too: 4999 passes,
    // 5000 does not.
    const std::vector<std::pair<std::optional<qint64>, bool>> samples{
        {std::nullopt, true}, {-1, true}, {0, false}, {4999, false}, {5000, true}, {60000, true}};
    for (const auto& [sample, bad] : samples)
        EXPECT_EQ(tunnelSampleBad(sample), bad) << sample.value_or(-999);

    struct Notice {
        QString notice;
        bool held, wanted;
        QString result;
    };
    // The text changes only when protection is wanted but not held. Then each "已保护" is replaced,
    // as the row with two of them shows; if there is none, the warning is appended after " · ", or
    // stands alone when the notice is empty.
    for (const Notice& c : std::vector<Notice>{
             {"重连中 · 已保护", false, true, "重连中 · 断网保护没有打开"},
             {"已保护。已保护", false, true, "断网保护没有打开。断网保护没有打开"},
             {"重连中", false, true, "重连中 · 断网保护没有打开"},
             {"", false, true, "断网保护没有打开"},
             {"重连中 · 已保护", true, true, "重连中 · 已保护"},
             {"重连中 · 已保护", false, false, "重连中 · 已保护"},
             {"", false, false, ""},
         })
        EXPECT_EQ(protectionNotice(c.notice, c.held, c.wanted), c.result) << c.notice.toStdString();

    // The first letter of the id decides the family, and an id without a known letter, even an
    // empty one, falls back to "node".
    EXPECT_EQ(lineFamily("w12"), "wholesale");
    EXPECT_EQ(lineFamily("e3"), "egress");
    EXPECT_EQ(lineFamily("12"), "node");
    EXPECT_EQ(lineFamily(""), "node");
    EXPECT_EQ(toString(RecoveryAction::switchLine), "RecoveryAction.switchLine");
    EXPECT_EQ(toString(RecoveryAction::release), "RecoveryAction.release");
}
