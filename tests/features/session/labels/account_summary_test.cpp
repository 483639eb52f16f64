/*
 * Checks the texts that describe an account's entitlement: plan name, traffic, devices, expiry and
 * the one-line summary that joins them. The entitlements are written as JSON and go through the
 * summary's own reader, so a value of the wrong kind reaches the labels as an absent one.
 */
#include "features/session/labels/account_summary.h"

#include <gtest/gtest.h>

namespace zm::session {
namespace {

// The entitlement as the summary's reader hands it out.
Entitlement parse(const char* text) {
    return AccountSummary::fromJson(json::Json{{"entitlement", json::Json::parse(text)}}).entitlement;
}

TEST(AccountSummaryLabels, PlanLabel) {
    // The trimmed plan name comes first, then the tier if it is above zero, then the bare word 套餐.
    // A blank name counts as none.
    const struct {
        const char* entitlement;
        const char* label;
    } cases[] = {
        {R"({"plan_name":" 年度套餐 ","tier":2})", "年度套餐"},
        {R"({"plan_name":"   ","tier":0})", "套餐"},
        {R"({"tier":3})", "L3 套餐"},
        {R"({"plan_name":5,"tier":3.0})", "套餐"},
        {R"({"tier":-1})", "套餐"},
        {R"([])", "套餐"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planLabel(parse(c.entitlement)), QString::fromUtf8(c.label)) << c.entitlement;
    }
}

TEST(AccountSummaryLabels, TrafficAndDevices) {
    const struct {
        const char* entitlement;
        // A missing or negative quota means unlimited, but 0 is a real limit. Units step by 1024
        // with one decimal at most: 1536 is 1.5 KB, and 1280, or 1.25 KB, shows as 1.3 KB. TB is
        // the last unit, hence 5120 TB. Negative use shows as 0 B.
        const char* traffic;
        // Absent counts show as 0, and the text "1" is not a count.
        const char* devices;
    } cases[] = {
        {R"({"period_quota_bytes":-1,"period_used_bytes":99})", "不限", "0/0"},
        {R"({"period_used_bytes":99})", "不限", "0/0"},
        {R"({"period_quota_bytes":0,"period_used_bytes":0,"device_count":1,"device_limit":3})", "0 B / 0 B",
         "1/3"},
        {R"({"period_quota_bytes":1536,"period_used_bytes":-5,"device_count":"1"})", "0 B / 1.5 KB", "0/0"},
        {R"({"period_quota_bytes":107374182400,"period_used_bytes":1610612736})", "1.5 GB / 100 GB", "0/0"},
        {R"({"period_quota_bytes":5629499534213120,"period_used_bytes":512})", "512 B / 5120 TB", "0/0"},
        {R"({"period_quota_bytes":10737418240,"period_used_bytes":1280})", "1.3 KB / 10 GB", "0/0"},
        {R"({"period_quota_bytes":100.0})", "不限", "0/0"},
        {R"({"period_quota_bytes":18446744073709551615})", "不限", "0/0"},
    };
    for (const auto& c : cases) {
        const auto e = parse(c.entitlement);
        EXPECT_EQ(trafficLabel(e), QString::fromUtf8(c.traffic)) << c.entitlement;
        EXPECT_EQ(deviceLabel(e), QString::fromUtf8(c.devices)) << c.entitlement;
    }
}

TEST(AccountSummaryLabels, ExpiryInLocalTime) {
    // A fixed zone, UTC+8 on these dates, keeps the expected texts independent of the machine.
    const QTimeZone shanghai("Asia/Shanghai");
    // The zone comes from the system's time zone data; without it the cases below would mean
    // nothing.
    ASSERT_TRUE(shanghai.isValid());
    const struct {
        // Times with an offset are converted: 20:30 at -05:00 is 01:30 UTC on the next day and
        // 09:30 in Shanghai. Without an offset the time counts as local already and stays 07:15.
        // Seconds are cut, and missing or unreadable text gives a dash.
        std::optional<QString> text;
        const char* shown;
    } cases[] = {
        {QStringLiteral("2025-03-01T00:00:00Z"), "2025-03-01 08:00"},
        {QStringLiteral("2025-03-01T00:00:59.999Z"), "2025-03-01 08:00"},
        {QStringLiteral("2025-02-28T20:30:00-05:00"), "2025-03-01 09:30"},
        {QStringLiteral("2025-03-01 00:00:00Z"), "2025-03-01 08:00"},
        {QStringLiteral("2025-03-01T07:15:00"), "2025-03-01 07:15"},
        {QStringLiteral("soon"), "—"},
        {QString(), "—"},
        {std::nullopt, "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatExpiryLocal(c.text, shanghai), QString::fromUtf8(c.shown))
            << c.text.value_or("none").toStdString();
    }
}

TEST(AccountSummaryLabels, SummaryLine) {
    // A known reason replaces the whole line; the plan name and tier given here do not appear.
    EXPECT_EQ(accountSummaryLine(parse(R"({"blocked_reason":"SUSPENDED","plan_name":"x","tier":2})")),
              QStringLiteral("账户已停用 · 联系客服"));
    EXPECT_EQ(accountSummaryLine(parse(R"({"blocked_reason":"NO_PLAN"})")),
              QStringLiteral("还没有套餐 · 可免费试用 24 小时"));
    EXPECT_EQ(accountSummaryLine(parse(R"({"blocked_reason":"EXPIRED"})")),
              QStringLiteral("套餐已到期 · 去续费"));
    EXPECT_EQ(accountSummaryLine(parse(R"({"blocked_reason":"QUOTA_EXHAUSTED"})")),
              QStringLiteral("流量已用完 · 买流量包"));
    // An unknown reason does not replace the line: plan, devices, traffic and expiry are shown as
    // usual, with a dash for the missing date.
    EXPECT_EQ(
        accountSummaryLine(parse(R"({"blocked_reason":"OTHER","tier":2,"device_count":1,"device_limit":3,)"
                                 R"("period_quota_bytes":107374182400,"period_used_bytes":1610612736})")),
        QStringLiteral("L2 套餐 · 设备 1/3 · 流量 1.5 GB / 100 GB · 到期 —"));
}

} // namespace
} // namespace zm::session
