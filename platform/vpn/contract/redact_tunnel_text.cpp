/*
 * Redacts the whole text first and trims it afterwards. In the other order, a cut through a key
 * could leave a piece too short for the 43-character pattern, and it would stay readable.
 */
#include "platform/vpn/contract/redact_tunnel_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace zm::vpn {
namespace {

constexpr qsizetype kMaxLines = 40;
constexpr qsizetype kMaxChars = 3500;

} // namespace

QString redactTunnelText(const QString& text) {
    // Any 44-character base64 text of 32 bytes, such as a WireGuard key.
    static const QRegularExpression key(QStringLiteral("[A-Za-z0-9+/]{43}="));
    // The label stays, the value goes.
    static const QRegularExpression privateKeyValue(QStringLiteral("(private\\s*key\\s*[=:]\\s*)\\S+"),
                                                    QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n"));

    QString out = text;
    out.replace(key, QStringLiteral("[redacted]"));
    // Catches values of other lengths too; one already replaced above just becomes [redacted]
    // again.
    out.replace(privateKeyValue, QStringLiteral("\\1[redacted]"));
    const QStringList lines = out.split(lineEnd);
    // With 45 lines the first 5 go. A final line break counts as one more, empty line.
    if (lines.size() > kMaxLines)
        out = lines.sliced(lines.size() - kMaxLines).join(QLatin1Char('\n'));
    if (out.size() > kMaxChars)
        out = out.right(kMaxChars);
    return out;
}

} // namespace zm::vpn
