/*
 * Checks country names, flag emoji and the search over node lines. Names and flags take the code
 * exactly as given, whereas the search ignores case and surrounding spaces.
 */
#include "features/nodes/data/countries.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zm::nodes;

TEST(Countries, NamesAndFlags) {
    // A code without a known name comes back unchanged, be it FI, lower case or padded with a
    // space; only the empty code gets the "unlabelled" text.
    const std::vector<std::pair<QString, QString>> names{
        {"", "未标注地区"}, {"SG", "新加坡"}, {"HK", "中国香港"}, {"ID", "印度尼西亚"}, {"ZA", "南非"},
        {"FI", "FI"},       {"sg", "sg"},     {" SG", " SG"},     {"SGP", "SGP"},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(countryName(code), name) << code.toStdString();

    // Each letter maps to a regional indicator counted from A at U+1F1E6: S is 18 further,
    // U+1F1F8, and G is 6 further, U+1F1EC.
    EXPECT_EQ(countryFlag("SG"), QString::fromUcs4(U"\U0001F1F8\U0001F1EC"));
    EXPECT_EQ(countryFlag("AZ"), QString::fromUcs4(U"\U0001F1E6\U0001F1FF"));
    // Anything but two ASCII capitals gives an empty flag, including full-width letters and a
    // trailing newline.
    for (const QString code : {"sg", "S", "SGP", "", "S1", "ＳＧ", "SG\n"})
        EXPECT_EQ(countryFlag(code), "") << code.toStdString();
}

TEST(Countries, MatchesQuery) {
    struct Line {
        QString city, code, name;
    };
    const Line singapore{"Singapore", "SG", "狮城 01"};
    const Line usa{"Los Angeles", "US", "洛杉矶 Pro"};
    const Line uk{"London", "GB", "伦敦"};
    const Line unlabelled{"", "", "实验线路"};
    const Line tokyoPro{"Tokyo", "JP", "东京 Pro"};
    struct Case {
        Line line;
        QString query;
        bool matches;
    };
    // The query is split at spaces and every piece must occur somewhere in the line's texts. "us
    // pro" finds the code US and the name "洛杉矶 Pro", but fails for Tokyo, where only "pro" occurs.
    // A blank query has no pieces and matches everything. The country's names are searched too,
    // which is how "America" finds a line that doesn't contain it.
    const std::vector<Case> cases{
        {unlabelled, "   ", true},
        {unlabelled, "", true},
        {singapore, "singapore", true},
        {singapore, "SINGAPORE", true},
        {singapore, "  SingaPore ", true},
        {singapore, "新加坡", true},
        {singapore, "sg", true},
        {usa, "usa", true},
        {usa, "America", true},
        {uk, "united kingdom", true},
        {uk, "kingdom   united", true}, // every piece occurs, in any order
        {uk, "britain france", false},
        {usa, "us pro", true},
        {tokyoPro, "us pro", false},
        {usa, "jp pro", false},
        {tokyoPro, "jp pro", true},
        {unlabelled, "未标注", true},
        {singapore, "未标注", false},
        {tokyoPro, "kyo", true}, // plain substring, no word boundaries
        {tokyoPro, "japan", true},
        {uk, "gb", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesQuery(c.line.city, c.line.code, c.line.name, c.query), c.matches)
            << c.line.name.toStdString() << " / " << c.query.toStdString();
}
