#include "features/common/data/decimal_text.h"

#include <QRegularExpression>

namespace zm::data {

bool isDecimalText(const QString& text, Sign sign) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,30}(?:\\.[0-9]{1,30})?")));
    static const QRegularExpression withSign(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]{1,30}(?:\\.[0-9]{1,30})?")));
    return (sign == Sign::signed_ ? withSign : plain).match(text).hasMatch();
}

} // namespace zm::data
