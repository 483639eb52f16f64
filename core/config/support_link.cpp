#include "core/config/support_link.h"

#include <QRegularExpression>

namespace zm {

bool isSupportLink(const QString& link) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("https://t\\.me/[A-Za-z][A-Za-z0-9_]{4,31}")));
    return rule.match(link).hasMatch();
}

const bool kSupportAvailable =
    isSupportLink(QString::fromUtf8(kSupportLink.data(), static_cast<qsizetype>(kSupportLink.size())));

} // namespace zm
