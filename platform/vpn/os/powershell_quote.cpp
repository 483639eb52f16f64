/*
 * Builds a PowerShell literal by copying the text between two plain quotes and repeating each
 * quote character in it: it's becomes 'it''s'.
 */
#include "platform/vpn/os/powershell_quote.h"

namespace zm::vpn {

namespace {

bool isPowerShellQuote(QChar c) {
    const char16_t code = c.unicode();
    return code == u'\'' || code == u'\u2018' || code == u'\u2019' || code == u'\u201A' || code == u'\u201B';
}

} // namespace

QString powerShellSingleQuoted(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (QChar c : text) {
        // The same character is repeated, so U+2019 becomes two U+2019.
        if (isPowerShellQuote(c))
            quoted += c;
        quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

} // namespace zm::vpn
