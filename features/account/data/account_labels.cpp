/*
 * Turns account values into display text, with a fixed placeholder where there is no usable value;
 * neither function keeps state.
 */
#include "features/account/data/account_labels.h"

#include "features/common/data/decimal_text.h"

#include <string>

namespace zm::account {

QString accountBalanceLabel(const json::Json& value) {
    if (!value.is_string())
        return QStringLiteral("0");
    QString text = json::toQString(value.get_ref<const std::string&>());
    if (!data::isDecimalText(text))
        return QStringLiteral("—");
    // A whole number has to leave here, since the loop below would cut "100" down to "1".
    if (!text.contains(QLatin1Char('.')))
        return text;
    // "0.00" loses both zeros and becomes "0.", then loses the point and ends as "0".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString accountDateLabel(const std::optional<QDateTime>& time) {
    if (!time)
        return QStringLiteral("暂无记录");
    const QDateTime local = time->toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

} // namespace zm::account
