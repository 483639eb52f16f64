/*
 * Turns the raw fields of orders and quotes into the texts and colours the screens show. Amounts
 * stay decimal strings throughout: decimalParts normalises them for compareDecimals, while
 * trimDecimal feeds payAmountText, which feeds splitAmountTail. The two status functions test for
 * manual review first, then for cases the status alone cannot settle, and end in a table whose
 * fallback is the raw status in grey. Apart from constant tables nothing is kept between calls.
 */
#include "features/orders/presentation/order_texts.h"

#include "core/views/palette.h"
#include "features/common/data/decimal_text.h"

#include <QHash>

#include <algorithm>

namespace zm::orders {

namespace {

const QString kPending = QStringLiteral("PENDING");
const QString kConfirming = QStringLiteral("CONFIRMING");
const QString kReview = QStringLiteral("EXCEPTION_REVIEW");

// The hint counts only while the order is PENDING; once the status moves on, a leftover hint no
// longer overrides its label.
bool underReview(const OrderView& order) {
    return order.status == kPending && order.statusHint == kReview;
}

// Whole part without leading zeros, decimals without trailing zeros.
std::pair<QString, QString> decimalParts(const QString& text) {
    // "007.50" gives {"7", "5"} and "0.00" gives {"0", ""}: one whole digit stays, and the
    // fraction may become empty.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return {whole, fraction};
}

// QString::compare promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

QString trimDecimal(const QString& text) {
    // Without this test the loop below would turn "100" into "1".
    if (!text.contains(QLatin1Char('.')))
        return text;
    QString trimmed = text;
    while (trimmed.endsWith(QLatin1Char('0')))
        trimmed.chop(1);
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    return trimmed;
}

std::optional<int> compareDecimals(const QString& a, const QString& b) {
    if (!data::isDecimalText(a) || !data::isDecimalText(b))
        return std::nullopt;
    const auto [wholeA, fractionA] = decimalParts(a);
    const auto [wholeB, fractionB] = decimalParts(b);
    // With leading zeros gone, the longer whole part is the larger number, so "9.9" against "10"
    // ends here with -1. At equal length, text order is the same as numeric order.
    if (wholeA.size() != wholeB.size())
        return wholeA.size() < wholeB.size() ? -1 : 1;
    if (const int whole = wholeA.compare(wholeB); whole != 0)
        return sign(whole);
    // The shorter fraction is padded to the same width: "1.25" against "1.3" compares "25" with
    // "30" and gives -1.
    const qsizetype width = std::max(fractionA.size(), fractionB.size());
    return sign(fractionA.leftJustified(width, QLatin1Char('0'))
                    .compare(fractionB.leftJustified(width, QLatin1Char('0'))));
}

bool balanceCovers(const QString& balanceAvailable, const QString& baseAmount) {
    const auto order = compareDecimals(balanceAvailable, baseAmount);
    return order && *order >= 0;
}

QString quoteChangeText(const QString& changeType) {
    static const QHash<QString, QString> kTexts{
        {QStringLiteral("RENEW"), QStringLiteral("同等级续费，在当前到期时间上顺延")},
        {QStringLiteral("TIER_CHANGE"), QStringLiteral("变更等级，当前套餐剩余价值已折算抵扣")},
        {QStringLiteral("ADDON"), QStringLiteral("设备加购，按当前套餐剩余天数计价")},
        {QStringLiteral("TRAFFIC_PACK"), QStringLiteral("流量包独立计算有效期；持有不限量套餐时不会被消耗")},
    };
    return kTexts.value(changeType, QStringLiteral("新购套餐，从开通时刻起算"));
}

QString payAmountText(const QString& amount) {
    QString text = trimDecimal(amount);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text + QStringLiteral(".00");
    // "12.5" has its point at index 2 and size 4, so 4 - 2 - 1 = 1 decimal and one zero is added.
    // Longer tails are never rounded, as the amount must stay exact.
    const qsizetype decimals = text.size() - point - 1;
    return decimals < 2 ? text + QString(2 - decimals, QLatin1Char('0')) : text;
}

AmountParts splitAmountTail(const QString& amount) {
    const QString text = payAmountText(amount);
    // payAmountText guarantees a point, so the index is valid: "12.5" becomes "12" and ".50".
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return {text.left(point), text.mid(point)};
}

QString countdownText(std::chrono::milliseconds remaining) {
    // Part seconds are cut off: 125,900 ms gives 125 s and "02:05", while 3,700 s gives "61:40".
    const qint64 seconds =
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(remaining).count());
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

StatusLabel payBanner(const OrderView& order, std::chrono::milliseconds remaining) {
    using namespace palette;
    // Must come before the PENDING branch, which would otherwise show a countdown for an order
    // already in manual review.
    if (underReview(order))
        return {QStringLiteral("发现一笔金额不符的转账，已转人工处理，请保留交易哈希并联系客服"), kAmber};
    if (order.status == kPending) {
        // Exactly zero still shows "00:00"; below it the text switches to expired even though the
        // status is still PENDING.
        if (remaining < std::chrono::milliseconds::zero())
            return {QStringLiteral("订单已过期"), kSignalRed};
        return {QStringLiteral("等待付款 · 剩余 ") + countdownText(remaining), kInk};
    }
    static const QHash<QString, StatusLabel> kBanners{
        {kConfirming, {QStringLiteral("已检测到转账，等待区块确认…"), kAmber}},
        {QStringLiteral("PAID"), {QStringLiteral("付款已确认，正在开通…"), kMoss}},
        {QStringLiteral("COMPLETED"), {QStringLiteral("已开通"), kMoss}},
        {QStringLiteral("EXPIRED"), {QStringLiteral("订单已过期。若已转账，到账后仍会自动处理"), kSignalRed}},
        {QStringLiteral("CANCELLED"), {QStringLiteral("订单已取消"), kGreyInk}},
    };
    return kBanners.value(order.status, {order.status, kGreyInk});
}

StatusLabel orderListStatus(const OrderView& order) {
    using namespace palette;
    if (underReview(order))
        return {QStringLiteral("人工处理中"), kAmber};
    // A completed order credited to the balance has its own label, so it is picked out before the
    // table's plain COMPLETED entry.
    if (order.status == QStringLiteral("COMPLETED") &&
        order.fulfillmentResult == QStringLiteral("CREDITED_TO_BALANCE"))
        return {QStringLiteral("已入余额"), kMoss};
    static const QHash<QString, StatusLabel> kLabels{
        {kPending, {QStringLiteral("待付款"), kAmber}},
        {kConfirming, {QStringLiteral("确认中"), kAmber}},
        {QStringLiteral("PAID"), {QStringLiteral("开通中"), kMoss}},
        {QStringLiteral("COMPLETED"), {QStringLiteral("已完成"), kMoss}},
        {QStringLiteral("EXPIRED"), {QStringLiteral("已过期"), kGreyInk}},
        {QStringLiteral("CANCELLED"), {QStringLiteral("已取消"), kGreyInk}},
    };
    return kLabels.value(order.status, {order.status, kGreyInk});
}

QString orderTimeText(const QDateTime& time, const QTimeZone& zone) {
    return time.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString orderTileTitle(const OrderView& order) {
    if (order.orderType == QStringLiteral("TOPUP"))
        return QStringLiteral("充值余额");
    return order.planName && !order.planName->isEmpty() ? *order.planName : QStringLiteral("套餐");
}

QString orderTileSubtitle(const OrderView& order, const QTimeZone& zone) {
    QString text = orderTimeText(order.createdAt, zone);
    // A missing or empty hash adds nothing, so the subtitle is then the time alone.
    if (order.txHash && !order.txHash->isEmpty())
        text += QStringLiteral(" · 交易 ") + order.txHash->left(8) + QStringLiteral("…");
    return text;
}

bool orderOpensPayment(const OrderView& order) {
    return order.status == kPending || order.status == kConfirming;
}

} // namespace zm::orders
