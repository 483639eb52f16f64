/*
 * Matches the whole text against an ASCII pattern: "12.50" passes, while "", ".5", "5.", "-1" and
 * "1e3" fail.
 */
#include "features/common/data/decimal_text.h"

#include <QRegularExpression>

namespace zm::data {

bool isDecimalText(const QString& text) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(?:\\.[0-9]+)?")));
    return plain.match(text).hasMatch();
}

} // namespace zm::data
