/*
 * Pins the text shown for a ledger entry's value and the label for its kind. A value comes from
 * the amount or from the seconds, bytes and devices deltas, with a general text when none of them
 * has anything to show.
 */
#include "features/ledger/presentation/ledger_texts.h"

#include <gtest/gtest.h>

namespace zm::ledger {
namespace {

TEST(LedgerTexts, ValueText) {
    const auto amount = [](const char* text) {
        LedgerEntry e;
        e.amount = QString::fromUtf8(text);
        return e;
    };
    const auto deltas = [](std::optional<qint64> s, std::optional<qint64> b, std::optional<qint64> d) {
        LedgerEntry e;
        e.secondsDelta = s;
        e.bytesDelta = b;
        e.devicesDelta = d;
        return e;
    };
    // Trailing zeros go only after a decimal point, and the point goes too if nothing follows it:
    // "-3.00" becomes "-3". Zero deltas are skipped like unset ones and the rest joined by " · ",
    // whereas a zero amount is still shown.
    const struct {
        LedgerEntry entry;
        const char* text;
    } cases[] = {
        {amount("12.500"), "+12.5 USDT"},
        {amount("-3.00"), "-3 USDT"},
        {amount("5"), "+5 USDT"},
        {amount("100"), "+100 USDT"}, // no point: trailing zeros are digits
        {amount("0.000"), "+0 USDT"},
        {amount("+0.250000"), "+0.25 USDT"}, // the service's own sign is kept, not doubled
        {deltas(86400, std::nullopt, -1), "+86400 秒 · -1 台设备"},
        {deltas(0, 1073741824, 0), "+1073741824 字节"},
        {deltas(0, 0, std::nullopt), "权益状态更新"},
        {LedgerEntry{}, "权益状态更新"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ledgerValueText(c.entry), QString::fromUtf8(c.text)) << c.text;
}

TEST(LedgerTexts, KindLabels) {
    EXPECT_EQ(ledgerKindLabel(QStringLiteral("DEPOSIT")), QStringLiteral("充值到账"));
    EXPECT_EQ(ledgerKindLabel(QStringLiteral("TRAFFIC_CONSUME_OVERFLOW")), QStringLiteral("流量扣减"));
    // Kinds match by exact case, so "deposit" gets the same general label as an unknown kind.
    EXPECT_EQ(ledgerKindLabel(QStringLiteral("deposit")), QStringLiteral("账户变动"));
    EXPECT_EQ(ledgerKindLabel(QStringLiteral("SOMETHING_NEW")), QStringLiteral("账户变动"));
}

} // namespace
} // namespace zm::ledger
