#pragma once

#include <QString>

namespace zm::vpn {

// `text` as a single-quoted PowerShell string literal. PowerShell ends such
// a literal at any of five quote characters (' and U+2018, U+2019, U+201A,
// U+201B); each one in `text` is doubled, so the text stays one literal.
QString powerShellSingleQuoted(const QString& text);

} // namespace zm::vpn
