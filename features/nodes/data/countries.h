#pragma once

#include <QString>
#include <QStringList>

namespace zm::nodes {

// The Chinese name of a two-letter country code: "未标注地区" for the empty
// code, the code itself when it is not one we name. Exact codes only.
QString countryName(const QString& code);

// The flag of a code of two letters A-Z (two regional-indicator symbols);
// the empty text for anything else.
QString countryFlag(const QString& code);

// The lines screen's search: every blank-separated piece of the query occurs
// in the country's name, its English keywords, the code, the city or the line
// name (case-insensitive). A blank query matches every line.
bool matchesQuery(const QString& city, const QString& countryCode, const QString& name, const QString& query);

// The parts of the search, for matching many lines against one query: the
// text a line is searched in (lower case), and the query's pieces (trimmed,
// lower case, split at runs of white space; none for a blank query).
QString searchText(const QString& city, const QString& countryCode, const QString& name);
QStringList queryPieces(const QString& query);
// Every piece occurs in the text (a plain substring each).
bool containsPieces(const QString& text, const QStringList& pieces);

} // namespace zm::nodes
