/*
 * Names countries, builds their flags and matches lines against a search query, all from two
 * constant tables keyed by country code. matchesQuery splits the query into lower-case pieces,
 * builds one lower-case text per line and requires each piece to occur in it. The steps are also
 * available singly, so that a query can be split once for many lines.
 */
#include "features/nodes/data/countries.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <utility>

namespace zm::nodes {
namespace {

using Row = std::pair<const char*, const char*>;

// The row count is part of the type: an extra row does not compile without raising it, and a count
// set too high leaves rows of null pointers.
constexpr std::array<Row, 32> kNames{{
    {"SG", "新加坡"},   {"US", "美国"},       {"JP", "日本"},     {"HK", "中国香港"}, {"TW", "中国台湾"},
    {"MO", "中国澳门"}, {"KR", "韩国"},       {"MY", "马来西亚"}, {"TH", "泰国"},     {"VN", "越南"},
    {"PH", "菲律宾"},   {"ID", "印度尼西亚"}, {"IN", "印度"},     {"AU", "澳大利亚"}, {"NZ", "新西兰"},
    {"GB", "英国"},     {"DE", "德国"},       {"FR", "法国"},     {"NL", "荷兰"},     {"IT", "意大利"},
    {"ES", "西班牙"},   {"SE", "瑞典"},       {"CH", "瑞士"},     {"PL", "波兰"},     {"TR", "土耳其"},
    {"RU", "俄罗斯"},   {"AE", "阿联酋"},     {"CA", "加拿大"},   {"MX", "墨西哥"},   {"BR", "巴西"},
    {"AR", "阿根廷"},   {"ZA", "南非"},
}};

// Extra English search words, for some of the named countries only. A code without a row is still
// found by its Chinese name and by the code itself.
constexpr std::array<Row, 11> kKeywords{{
    {"SG", "singapore"},
    {"US", "united states usa america"},
    {"JP", "japan"},
    {"HK", "hong kong"},
    {"TW", "taiwan"},
    {"KR", "korea"},
    {"MY", "malaysia"},
    {"GB", "united kingdom uk britain"},
    {"DE", "germany"},
    {"AU", "australia"},
    {"CA", "canada"},
}};

// A linear, case-sensitive search; nullptr means that the code has no row, and callers must check
// for it.
template <std::size_t N> const char* lookup(const std::array<Row, N>& rows, const QString& code) {
    for (const auto& [key, value] : rows)
        if (code == QLatin1String(key))
            return value;
    return nullptr;
}

} // namespace

QString countryName(const QString& code) {
    if (code.isEmpty())
        return QStringLiteral("未标注地区");
    if (const char* name = lookup(kNames, code))
        return QString::fromUtf8(name);
    return code;
}

QString countryFlag(const QString& code) {
    // The pattern is anchored so that the whole code must be two capitals; that also makes the
    // reads of code[0] and code[1] below valid.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
    if (!rule.match(code).hasMatch())
        return QString();
    constexpr char32_t kRegionalIndicatorOffset = 127397; // "A" becomes U+1F1E6
    // For "JP", J is 74 and gives 127471 (U+1F1EF), P is 80 and gives 127477 (U+1F1F5); side by
    // side the two form the flag.
    const std::array<char32_t, 2> symbols{char32_t(code[0].unicode()) + kRegionalIndicatorOffset,
                                          char32_t(code[1].unicode()) + kRegionalIndicatorOffset};
    return QString::fromUcs4(symbols.data(), qsizetype(symbols.size()));
}

QString searchText(const QString& city, const QString& countryCode, const QString& name) {
    const char* keywords = lookup(kKeywords, countryCode);
    // The fields are joined with blanks, and a piece contains no white space, so a match cannot
    // run from one field into the next.
    return QStringList{countryName(countryCode), keywords ? QString::fromUtf8(keywords) : QString(),
                       countryCode, city, name}
        .join(QLatin1Char(' '))
        .toLower();
}

QStringList queryPieces(const QString& query) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return query.trimmed().toLower().split(blanks, Qt::SkipEmptyParts);
}

bool containsPieces(const QString& text, const QStringList& pieces) {
    for (const QString& piece : pieces)
        if (!text.contains(piece))
            return false;
    return true;
}

bool matchesQuery(const QString& city, const QString& countryCode, const QString& name,
                  const QString& query) {
    // The query " Korea 2 " gives "korea" and "2", and a KR line named "Seoul 02" matches, since
    // both occur somewhere in its text. The order of the pieces does not matter.
    const QStringList pieces = queryPieces(query);
    return pieces.isEmpty() || containsPieces(searchText(city, countryCode, name), pieces);
}

} // namespace zm::nodes
