/*
 * Checks the functions that turn an order's fields into what the screens show: amounts,
 * countdowns, banners, list labels, tile texts and the flags for the payment address. Most tests
 * are tables whose rows hold an input and the expected result, and a loop runs them all. The rows
 * also fix which rule wins when several could apply, such as a review hint on an order whose time
 * has run out. A new status or format is covered by adding a row.
 */
#include "features/orders/presentation/order_texts.h"

#include "core/views/palette.h"

#include <gtest/gtest.h>

namespace zm::orders {
namespace {

using namespace std::chrono_literals;
using namespace palette;

// Leaves the plan name, creation time, address and network unset; a test that needs one of them
// sets it on the returned order. A missing hint or fulfillment result is nullopt, not an empty
// text.
OrderView order(const char* status, std::optional<QString> hint = std::nullopt,
                std::optional<QString> fulfillment = std::nullopt) {
    OrderView o;
    o.orderNo = QStringLiteral("A1");
    o.orderType = QStringLiteral("PLAN");
    o.status = QString::fromUtf8(status);
    o.statusHint = std::move(hint);
    o.fulfillmentResult = std::move(fulfillment);
    return o;
}

// Three functions run over the same inputs. Trimming drops trailing zeros and a point left bare,
// so "10.00" gives "10". The amount to pay keeps at least two decimals and any further digits that
// count: "7.1" gives "7.10", "12.345600" gives "12.3456". The split cuts that second form before
// its point, and the sign stays with the head.
TEST(OrderTexts, DecimalTrimmers) {
    const struct {
        const char* in;
        const char* trimmed;
        const char* pay;
        const char* head;
        const char* tail;
    } cases[] = {
        {"12.50", "12.5", "12.50", "12", ".50"},
        {"10.00", "10", "10.00", "10", ".00"},
        {"100", "100", "100.00", "100", ".00"},
        {"12.500000", "12.5", "12.50", "12", ".50"},
        {"12.345600", "12.3456", "12.3456", "12", ".3456"},
        {"10.0037", "10.0037", "10.0037", "10", ".0037"},
        {"7.1", "7.1", "7.10", "7", ".10"},
        {"-2.500", "-2.5", "-2.50", "-2", ".50"},
        {"0.000", "0", "0.00", "0", ".00"},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromLatin1(c.in);
        EXPECT_EQ(trimDecimal(in), QString::fromLatin1(c.trimmed)) << c.in;
        EXPECT_EQ(payAmountText(in), QString::fromLatin1(c.pay)) << c.in;
        const auto parts = splitAmountTail(in);
        EXPECT_EQ(parts.head, QString::fromLatin1(c.head)) << c.in;
        EXPECT_EQ(parts.tail, QString::fromLatin1(c.tail)) << c.in;
        // The big figure and the copied amount show the same digits.
        EXPECT_EQ(parts.head + parts.tail, payAmountText(in)) << c.in;
    }
}

// The comparison works on the digits and not through floating point, where a tiny shortfall could
// round away and let a balance pass. Leading and trailing zeros do not matter: "010.5" equals
// "10.50".
TEST(OrderTexts, BalanceRuleComparesExactDecimals) {
    const struct {
        const char* balance;
        const char* amount;
        // 0 for equal, -1 when the balance is smaller, 1 when it is larger, and nullopt when
        // either text is no plain decimal. Signs, exponents and a point without digits after it
        // are refused as well.
        std::optional<int> order;
    } cases[] = {
        {"10.00", "10", 0},
        {"9.99", "10.00", -1},
        {"010.5", "10.50", 0},
        {"100", "99.999999", 1},
        // Equal as doubles, different as decimals.
        {"0.30000000000000000001", "0.3", 1},
        {"9007199254740993", "9007199254740992", 1},
        {"0.1", "0.10000000000000001", -1},
        {"", "1", std::nullopt},
        {"abc", "1", std::nullopt},
        {"1e3", "1", std::nullopt},
        {"-5", "1", std::nullopt},
        {"1.", "1", std::nullopt},
        {"5", "NaN", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString balance = QString::fromLatin1(c.balance), amount = QString::fromLatin1(c.amount);
        EXPECT_EQ(compareDecimals(balance, amount), c.order) << c.balance << " vs " << c.amount;
        // Covering needs a result of 0 or more. Without a result the answer is no, so an
        // unreadable balance or amount never enables paying from the balance.
        EXPECT_EQ(balanceCovers(balance, amount), c.order && *c.order >= 0)
            << c.balance << " vs " << c.amount;
    }
}

TEST(OrderTexts, ChangeTexts) {
    EXPECT_EQ(quoteChangeText(QStringLiteral("RENEW")), QStringLiteral("同等级续费，在当前到期时间上顺延"));
    EXPECT_EQ(quoteChangeText(QStringLiteral("TRAFFIC_PACK")),
              QStringLiteral("流量包独立计算有效期；持有不限量套餐时不会被消耗"));
    EXPECT_EQ(quoteChangeText(QStringLiteral("NEW")), QStringLiteral("新购套餐，从开通时刻起算"));
    // A missing change type reads like a new plan.
    EXPECT_EQ(quoteChangeText(QString()), QStringLiteral("新购套餐，从开通时刻起算"));
}

// Minutes are not carried over into hours, so 125 minutes read "125:00". Parts of a second are
// dropped, not rounded: 61:05.999 stays "61:05". Time already past shows as zero.
TEST(OrderTexts, Countdown) {
    EXPECT_EQ(countdownText(65min + 9s), QStringLiteral("65:09"));
    EXPECT_EQ(countdownText(61min + 5s + 999ms), QStringLiteral("61:05"));
    EXPECT_EQ(countdownText(0ms), QStringLiteral("00:00"));
    EXPECT_EQ(countdownText(125min), QStringLiteral("125:00"));
    EXPECT_EQ(countdownText(-3s), QStringLiteral("00:00"));
}

// The review hint goes before the deadline, but only on a pending order; once the order is
// confirming the hint is ignored. The remaining time matters for a pending order without the hint
// and for no other row: a completed order stays completed after its deadline. An unknown status is
// shown as it came, in grey.
TEST(OrderTexts, BannerTable) {
    const QString review = QStringLiteral("EXCEPTION_REVIEW");
    const struct {
        OrderView order;
        // Time left until the order expires; negative once that moment has passed.
        std::chrono::milliseconds remaining;
        StatusLabel banner;
    } cases[] = {
        {order("PENDING", review),
         10min,
         {"发现一笔金额不符的转账，已转人工处理，请保留交易哈希并联系客服", kAmber}},
        {order("PENDING", review),
         -1min,
         {"发现一笔金额不符的转账，已转人工处理，请保留交易哈希并联系客服", kAmber}},
        {order("PENDING"), -1s, {"订单已过期", kSignalRed}},
        {order("PENDING"), 61min + 5s, {"等待付款 · 剩余 61:05", kInk}},
        {order("CONFIRMING", review), 1min, {"已检测到转账，等待区块确认…", kAmber}},
        {order("PAID"), 1min, {"付款已确认，正在开通…", kMoss}},
        {order("COMPLETED"), -1min, {"已开通", kMoss}},
        {order("EXPIRED"), 1min, {"订单已过期。若已转账，到账后仍会自动处理", kSignalRed}},
        {order("CANCELLED"), 1min, {"订单已取消", kGreyInk}},
        {order("REFUNDED"), 1min, {"REFUNDED", kGreyInk}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(payBanner(c.order, c.remaining), c.banner) << c.banner.text.toStdString();
}

// The hint changes the label of a pending order. The credited result changes a completed order but
// not a cancelled one.
TEST(OrderTexts, OrdersStatusTable) {
    const QString review = QStringLiteral("EXCEPTION_REVIEW"),
                  credited = QStringLiteral("CREDITED_TO_BALANCE");
    const struct {
        OrderView order;
        StatusLabel label;
        // Whether a tap on the list entry leads to the payment screen. Here that holds for pending
        // and confirming orders; from PAID on there is nothing left to transfer.
        bool opens;
    } cases[] = {
        {order("PENDING", review), {"人工处理中", kAmber}, true},
        {order("PENDING"), {"待付款", kAmber}, true},
        {order("CONFIRMING"), {"确认中", kAmber}, true},
        {order("PAID"), {"开通中", kMoss}, false},
        {order("COMPLETED", std::nullopt, credited), {"已入余额", kMoss}, false},
        {order("COMPLETED"), {"已完成", kMoss}, false},
        {order("EXPIRED"), {"已过期", kGreyInk}, false},
        {order("CANCELLED", std::nullopt, credited), {"已取消", kGreyInk}, false},
        {order("HELD"), {"HELD", kGreyInk}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orderListStatus(c.order), c.label) << c.label.text.toStdString();
        EXPECT_EQ(orderOpensPayment(c.order), c.opens) << c.label.text.toStdString();
    }
}

TEST(OrderTexts, TileTexts) {
    const QTimeZone shanghai("Asia/Shanghai");
    auto o = order("PAID");
    // 01:05 UTC is 09:05 in Shanghai, eight hours ahead. The 42 seconds are not shown.
    o.createdAt = QDateTime(QDate(2025, 3, 7), QTime(1, 5, 42), Qt::UTC);
    // No plan name is set yet, so the title falls back to the general word for a plan.
    EXPECT_EQ(orderTileTitle(o), QStringLiteral("套餐"));
    EXPECT_EQ(orderTileSubtitle(o, shanghai), QStringLiteral("2025-03-07 09:05"));
    o.planName = QStringLiteral("月卡");
    // Of these 16 characters the subtitle keeps the first 8.
    o.txHash = QStringLiteral("0123456789abcdef");
    EXPECT_EQ(orderTileTitle(o), QStringLiteral("月卡"));
    EXPECT_EQ(orderTileSubtitle(o, shanghai), QStringLiteral("2025-03-07 09:05 · 交易 01234567…"));
    // A hash shorter than 8 characters is shown whole and must not be read past its end; the
    // ellipsis follows all the same.
    o.txHash = QStringLiteral("abc");
    EXPECT_EQ(orderTileSubtitle(o, shanghai), QStringLiteral("2025-03-07 09:05 · 交易 abc…"));
    // The plan name is still set from above, but for a top-up the order type decides the title.
    o.orderType = QStringLiteral("TOPUP");
    EXPECT_EQ(orderTileTitle(o), QStringLiteral("充值余额"));
}

TEST(OrderTexts, AddressFlags) {
    const AddressProof proof{QStringLiteral("k1"), 0, QStringLiteral("sig")};
    // Each part can be left out on its own, which gives the incomplete orders the table needs.
    const auto make = [&](bool withProof, bool withAddress, bool withNetwork) {
        auto o = order("PENDING");
        if (withProof)
            o.addressProof = proof;
        if (withAddress)
            o.receiveAddress = QStringLiteral("TAddr");
        if (withNetwork)
            o.network = QStringLiteral("TRON");
        return o;
    };
    const struct {
        bool proof, address, network, keys, valid;
        // By position: the first is set when the address may be shown, the second when its proof
        // was checked and holds, the third when an address comes without a proof although keys are
        // configured. A proof that fails, or that cannot be checked for want of a network, turns
        // all three off; it is not treated like a missing proof.
        AddressFlags flags;
        bool asked;
    } cases[] = {
        {true, true, true, true, true, {true, true, false}, true},
        {true, true, true, true, false, {false, false, false}, true},
        {true, true, false, true, true, {false, false, false}, false},
        {true, false, true, true, true, {false, false, false}, false},
        {false, true, true, false, true, {true, false, false}, false},
        {false, true, false, true, true, {true, false, true}, false},
        {false, false, true, true, true, {false, false, false}, false},
    };
    for (const auto& c : cases) {
        // Records whether the verifier was called at all. It is called when proof, address and
        // network are all present, and in no other row.
        bool asked = false;
        const auto flags =
            decideAddressFlags(make(c.proof, c.address, c.network), c.keys,
                               [&](const AddressProof&, const QString& address, const QString& network) {
                                   asked = true;
                                   // The verifier has to receive the order's own address and
                                   // network, since a proof is worth something only for exactly
                                   // those values.
                                   EXPECT_EQ(address, QStringLiteral("TAddr"));
                                   EXPECT_EQ(network, QStringLiteral("TRON"));
                                   return c.valid;
                               });
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace
} // namespace zm::orders
