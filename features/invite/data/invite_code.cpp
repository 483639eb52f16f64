#include "features/invite/data/invite_code.h"

#include <QRegularExpression>

namespace zm::invite {
namespace {

constexpr int kMaxTextLength = 4096;

// Removes `prefix` at the start (already upper case), then any white space, at
// most one ASCII or full-width colon and any white space.
void stripPrefix(QString& text, const QString& prefix, bool colonTail) {
    if (!text.startsWith(prefix))
        return;
    int i = int(prefix.size());
    const auto skipSpace = [&] {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
    };
    skipSpace();
    if (colonTail && i < text.size() && (text.at(i) == QLatin1Char(':') || text.at(i) == QChar(0xFF1A))) {
        ++i;
        skipSpace();
    }
    text.remove(0, i);
}

} // namespace

std::optional<QString> parseInviteCode(const QString& input) {
    if (input.size() > kMaxTextLength)
        return std::nullopt;
    // QString::toUpper is locale independent; its trimmed() removes Unicode
    // white space, including the ideographic space.
    QString text = input.trimmed().toUpper();
    stripPrefix(text, QStringLiteral("ZomelVPN邀请码").toUpper(), true);
    stripPrefix(text, QStringLiteral("Zomel邀请码").toUpper(), true);
    stripPrefix(text, QStringLiteral("ZMINVITE:"), false);
    text = text.trimmed();
    static const QRegularExpression code(
        QRegularExpression::anchoredPattern(QStringLiteral("[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6}")));
    if (!code.match(text).hasMatch())
        return std::nullopt;
    return text;
}

} // namespace zm::invite
