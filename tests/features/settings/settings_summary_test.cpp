#include "features/settings/presentation/settings_summary.h"

#include <gtest/gtest.h>

namespace zm::settings {
namespace {

using json::Json;

TEST(SettingsSummary, TextsFromTheAccountSummary) {
    struct Case {
        const char* me;
        SettingsSummary expected;
    };
    const Case cases[] = {
        {R"({"account_no":"A100001","backup_acknowledged":true,"balance":"12.500",
             "entitlement":{"device_count":2,"device_limit":3}})",
         {"A100001", "已确认保存账户密钥", "2 / 3 台设备", "12.5 USDT"}},
        // Absent values: the dash, the reminder, zeros.
        {R"({})", {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "0 USDT"}},
        {R"({"account_no":null,"backup_acknowledged":false,"balance":null,"entitlement":null})",
         {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "0 USDT"}},
        // Only the boolean true acknowledges; odd kinds count as absent.
        {R"({"backup_acknowledged":"true","entitlement":{"device_count":"2","device_limit":1.5}})",
         {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "0 USDT"}},
        {R"({"entitlement":"gold","balance":"3.000"})",
         {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "3 USDT"}},
        // A balance that is no decimal text is no amount: never "0".
        {R"({"balance":12.5})", {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "— USDT"}},
        {R"({"balance":0})", {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "— USDT"}},
        {R"({"balance":"12,5"})", {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "— USDT"}},
        {R"({"balance":true})", {"—", "请确认账户密钥已妥善保存", "0 / 0 台设备", "— USDT"}},
        // A number for the account number is written out; a count beyond
        // 64 signed bits is absent, as everywhere else in the summary.
        {R"({"account_no":42,"entitlement":{"device_count":18446744073709551615,"device_limit":-1}})",
         {"42", "请确认账户密钥已妥善保存", "0 / -1 台设备", "0 USDT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.me);
        EXPECT_EQ(settingsSummary(session::AccountSummary::fromJson(Json::parse(c.me))), c.expected);
    }
    // Not even an object.
    EXPECT_EQ(settingsSummary(session::AccountSummary::fromJson(Json::array())).deviceSubtitle,
              "0 / 0 台设备");
}

} // namespace
} // namespace zm::settings
