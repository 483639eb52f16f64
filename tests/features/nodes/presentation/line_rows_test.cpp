/*
 * Checks how a catalogue, a search text, the stored shortcuts, the selected id and the probe
 * results become the rows of the lines list, and how a line's subtitle and signal grade are
 * worded. Most row tests pass fixture lines through rowsFor() and compare the flat strings from
 * describe(), so one expected list covers order, keys, titles and counts together. What those
 * strings leave out, such as star, end action and selection, is read from the rows themselves. The
 * subtitle tests call lineSubtitle() and signalGrade() directly.
 */
#include "features/connection/prefs/node_shortcuts.h"
#include "features/nodes/presentation/line_rows.h"
#include "tests/features/nodes/presentation/lines_fixture.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using namespace zm::nodes::test;
using connection::LatencyMap;
using connection::NodeShortcuts;
using connection::ProbeQuality;
using connection::ProbeQualityMap;

namespace {

NodeShortcuts shortcuts(const QStringList& favorites, const QStringList& recents) {
    return NodeShortcuts::decode(shortcutsDocument(favorites, recents));
}

// "key" for every row, headers with their count, notes with their text.
QStringList describe(const std::vector<LineRow>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        switch (row.kind) {
        case LineRow::Kind::Header:
            out << row.key + QLatin1Char('|') + row.title + QLatin1Char('|') + row.count;
            break;
        case LineRow::Kind::Note:
            out << row.key + QLatin1Char('|') + row.title;
            break;
        case LineRow::Kind::Line:
            out << row.key;
            break;
        }
    }
    return out;
}

// Leaves the selection unset and both result maps empty, so the rows depend on the lines, the
// query and the marks alone.
std::vector<LineRow> rowsFor(const NodeList& lines, const QString& query, const NodeShortcuts& marks = {}) {
    const LatencyMap latency;
    const ProbeQualityMap quality;
    return lineRows({lines, query, marks, std::nullopt, latency, quality});
}

NodeItem unavailable(NodeItem n, const char* reason) {
    n.available = false;
    n.lockedReason = QString::fromLatin1(reason);
    n.protocols.clear();
    return n;
}

TEST(LineRows, CountriesComeSgUsJpThenByChineseNameAndLinesByCityThenName) {
    const NodeList lines{
        line("1", "GB"),
        line("2", "DE"),
        line("3", "JP"),
        line("4", "HK"),
        line("5", "US"),
        line("6", "SG", "b"),
        line("7", "SG", "a"),
        line("8", ""),
        with(line("9", "SG", "a"), [](NodeItem& n) { n.name = QStringLiteral("A"); }),
    };
    EXPECT_EQ(describe(rowsFor(lines, {})), (QStringList{
                                                "section-SG|🇸🇬  新加坡|3/3 可用",
                                                "line-9",
                                                "line-7",
                                                "line-6",
                                                "section-US|🇺🇸  美国|1/1 可用",
                                                "line-5",
                                                "section-JP|🇯🇵  日本|1/1 可用",
                                                "line-3",
                                                "section-HK|🇭🇰  中国香港|1/1 可用",
                                                "line-4",
                                                "section-DE|🇩🇪  德国|1/1 可用",
                                                "line-2",
                                                "section-none|未标注地区|1/1 可用",
                                                "line-8",
                                                "section-GB|🇬🇧  英国|1/1 可用",
                                                "line-1",
                                            }));
}

TEST(LineRows, ASearchKeepsMatchingLinesCountedOverTheMatchesAndDropsTheShortcuts) {
    const NodeList lines{line("1", "SG", "Jurong"), unavailable(line("2", "SG", "Changi"), "OFFLINE"),
                         line("3", "JP", "Tokyo")};
    const auto marks = shortcuts({"3"}, {"1"});
    struct Case {
        const char* query;
        QStringList rows;
    } cases[] = {
        {"新加坡", {"section-SG|🇸🇬  新加坡|1/2 可用", "line-2", "line-1"}},
        {"  jurong ", {"section-SG|🇸🇬  新加坡|1/1 可用", "line-1"}},
        {"Osaka", {"note-no-match|没有找到「Osaka」相关线路"}},
    };
    // The query "  jurong " shows that outer blanks and letter case do not matter, and that the
    // total is taken over the matches: 1/1, although Singapore has two lines.
    for (const auto& c : cases)
        EXPECT_EQ(describe(rowsFor(lines, QString::fromUtf8(c.query), marks)), c.rows) << c.query;
    EXPECT_EQ(describe(rowsFor({}, {})),
              QStringList{"note-empty|目前还没有可用线路\n后台添加后，这里会自动出现"});
    EXPECT_EQ(describe(rowsFor({}, QStringLiteral("x"))), QStringList{"note-no-match|没有找到「x」相关线路"});
}

// Stored ids are checked against the catalogue and keep their stored order: favourites 2, 9, 1
// give rows 2 and 1, as 9 is not listed. If no favourite is left, the header stays with a note
// under it, whereas recents go together with their header.
TEST(LineRows, FavouritesAndRecentsShowTheLinesStillListedEachUnderItsOwnKey) {
    const NodeList lines{line("1", "SG"), line("2", "JP")};
    struct Case {
        const char* name;
        QStringList favorites, recents;
        QStringList head; // the rows before the country sections
    } cases[] = {
        {"both",
         {"2", "9", "1"},
         {"1"},
         {"section-favorites|收藏|", "favorite-2", "favorite-1", "section-recents|最近使用|", "recent-1"}},
        {"favourites all gone",
         {"7", "8", "9"},
         {},
         {"section-favorites|收藏|", "note-favorites-gone|收藏的线路已下架，可在列表中重新收藏"}},
        {"one favourite left", {"7", "1", "9"}, {}, {"section-favorites|收藏|", "favorite-1"}},
        {"recents gone, no favourites", {}, {"8"}, {}},
    };
    for (const auto& c : cases) {
        const auto rows = describe(rowsFor(lines, {}, shortcuts(c.favorites, c.recents)));
        EXPECT_EQ(rows.mid(0, c.head.size()), c.head) << c.name;
        // The row right after the head must open the first country section, so a surplus shortcut
        // row fails here even when the head matches.
        EXPECT_EQ(rows.mid(c.head.size()).front(), "section-SG|🇸🇬  新加坡|1/1 可用") << c.name;
    }
    // The star follows the favourites in every section.
    const auto rows = rowsFor(lines, {}, shortcuts({"1"}, {"1"}));
    for (const auto& row : rows)
        if (row.id == QLatin1String("1")) {
            EXPECT_TRUE(row.favorite) << row.key.toStdString();
        }
}

TEST(LineRows, RowsCarryTheirEndActionRecommendationAndSelection) {
    const NodeList lines{
        with(line("1", "SG"), [](NodeItem& n) { n.isRecommended = true; }),
        with(unavailable(line("2", "SG"), "TIER"), [](NodeItem& n) { n.isRecommended = true; }),
        unavailable(line("3", "SG"), "MAINTENANCE")};
    const LatencyMap latency;
    const ProbeQualityMap quality;
    const auto rows = lineRows({lines, {}, NodeShortcuts(), QStringLiteral("2"), latency, quality});
    // Row 0 is the country header and the lines follow in name order, so rows[n] below is line n.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].action, LineAction::Star);
    EXPECT_TRUE(rows[1].recommended);
    EXPECT_EQ(rows[2].action, LineAction::Upgrade);
    EXPECT_FALSE(rows[2].recommended);
    EXPECT_TRUE(rows[2].selected);
    EXPECT_EQ(rows[2].subtitle, "需要更高等级套餐");
    EXPECT_EQ(rows[3].action, LineAction::Lock);
    EXPECT_EQ(rows[3].subtitle, "维护中");
}

TEST(LineSubtitle, PartsInOrderEachOnlyWhenItApplies) {
    const auto egress = [](std::function<void(NodeItem&)> change) {
        NodeItem n = line("e1", "HK", QStringLiteral("香港"));
        n.host.reset();
        n.port.reset();
        n.protocols = {QStringLiteral("TROJAN")};
        n.supportsUdp = false;
        change(n);
        return n;
    };
    const ProbeQuality allFailed{std::nullopt, 4};
    const ProbeQuality good{80, 1};
    // The latency argument has three states: a null pointer for no measurement, a pointer to an
    // empty optional for a measurement without an answer, and a pointer to a time.
    const std::optional<qint64> noAnswer;
    const std::optional<qint64> slow = 450;
    const std::optional<qint64> mid = 150;
    struct Case {
        const char* name;
        NodeItem line;
        // A median wins over the latency: good and slow together read 80 ms and 信号好, not 450 ms.
        // For an unavailable line the reason replaces everything else, including the city and both
        // results.
        const ProbeQuality* quality;
        const std::optional<qint64>* latency;
        const char* subtitle;
    } cases[] = {
        {"plain", line("1", "SG"), nullptr, nullptr, ""},
        {"city, load, quality", with(line("1", "SG", "Jurong"), [](NodeItem& n) { n.load = 35; }), &good,
         &slow, "Jurong · 信号好 · 延迟 80 ms · 探测失败 1 次 · 负载 35%"},
        {"all four samples failed", line("1", "SG"), &allFailed, nullptr, "探测失败 4 次"},
        {"quality without median falls back to the latency", line("1", "SG"), &allFailed, &mid,
         "信号中 · 延迟 150 ms · 探测失败 4 次"},
        {"no answer this time", line("1", "SG"), nullptr, &noAnswer, "本次检测未响应"},
        {"weak and poor", line("1", "SG"), nullptr, &slow, "信号差 · 延迟 450 ms"},
        {"saturated", with(line("1", "SG"), [](NodeItem& n) { n.saturated = true; }), nullptr, nullptr,
         "满载"},
        {"full",
         with(line("1", "SG"),
              [](NodeItem& n) {
                  n.capacityUsers = 10;
                  n.onlineCount = 10;
              }),
         nullptr, nullptr, "满载"},
        {"egress without capacity", egress([](NodeItem&) {}), nullptr, nullptr,
         "香港 · Trojan · 不支持 UDP · 人数上限未知 · 在线人数未统计"},
        {"egress with capacity 0", egress([](NodeItem& n) {
             // A capacity of 0 reads as no limit, while an absent capacity reads as unknown.
             n.capacityUsers = 0;
             n.supportsUdp = true;
         }),
         nullptr, nullptr, "香港 · Trojan · 未设上限 · 在线人数未统计"},
        {"unavailable", unavailable(line("1", "SG", "Jurong"), "OFFLINE"), &good, &slow, "节点暂时离线"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineSubtitle(c.line, c.quality, c.latency), QString::fromUtf8(c.subtitle)) << c.name;
}

// The values lie on both sides of each bound: 0 to 99, 100 to 199, 200 to 399, then 400 and up. A
// missing or negative time gets no grade.
TEST(LineSubtitle, SignalGradeBands) {
    const std::pair<std::optional<qint64>, const char*> cases[] = {
        {std::nullopt, ""}, {-1, ""},        {0, "信号好"},   {99, "信号好"},  {100, "信号中"},
        {199, "信号中"},    {200, "信号弱"}, {399, "信号弱"}, {400, "信号差"},
    };
    for (const auto& [ms, grade] : cases)
        EXPECT_EQ(signalGrade(ms), QString::fromUtf8(grade)) << ms.value_or(-999);
}

} // namespace
