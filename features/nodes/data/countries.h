#pragma once

#include <QString>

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

} // namespace zm::nodes
