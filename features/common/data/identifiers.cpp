/*
 * Checks the shape of identifiers and escapes texts for use in request paths, so "a/b" becomes the
 * single segment "a%2Fb".
 */
#include "features/common/data/identifiers.h"

#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>
#include <string>

namespace zm::data {

bool isCanonicalUuid(const QString& text) {
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return shape.match(text).hasMatch();
}

QString pathSegment(const QString& text, const char* what) {
    // Must precede the encoding, which leaves dots unescaped and would let "." and ".." through
    // unchanged.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        throw std::invalid_argument(std::string("invalid ") + what);
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace zm::data
