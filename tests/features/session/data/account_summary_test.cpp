/*
 * Checks how the account summary is read from JSON: a value of the wrong kind leaves its field as
 * in an empty summary instead of failing the whole, with a few exceptions listed among the cases.
 * Each case pairs a document with a function that fills in the expected fields, and the two
 * summaries are compared as a whole.
 */
#include "features/session/data/account_summary.h"

#include <gtest/gtest.h>

namespace zm::session {
namespace {

using json::Json;
using Balance = AccountSummary::Balance;

using Fill = void (*)(AccountSummary&);

TEST(AccountSummary, ReadsEachKeyOfItsOwnKindOnly) {
    struct Case {
        const char* document;
        // A plain function pointer suffices because the lambdas capture nothing.
        Fill expected; // applied to an empty summary
    };
    // The first document sets every field the summary is expected to carry and adds an unknown
    // key, which must be ignored. Later ones single out a rule, such as tier 3.0 being absent
    // because it is not a JSON integer.
    const Case cases[] = {
        {R"({"account_no":"A1000001","login_address":"a@b.example","backup_acknowledged":true,
             "status":"ACTIVE","balance":"12.500","pending_order":{"order_no":"ORD-1"},
             "entitlement":{"blocked_reason":"EXPIRED","plan_name":"年度套餐","tier":2,
                            "expire_at":"2025-03-01T00:00:00Z","period_quota_bytes":-1,
                            "period_used_bytes":99,"device_count":1,"device_limit":3},
             "added_later":{"x":1}})",
         [](AccountSummary& s) {
             s.accountNo = "A1000001";
             s.loginAddress = "a@b.example";
             s.backupAcknowledged = true;
             s.status = "ACTIVE";
             // The balance stays the text it came as, so the trailing zeros of 12.500 survive.
             s.balance = Balance{"12.500"};
             s.pendingOrderNo = "ORD-1";
             s.entitlement.blockedReason = BlockedReason::expired;
             s.entitlement.planName = "年度套餐";
             s.entitlement.tier = 2;
             // Kept as text too; reading it as a date is left to the labels.
             s.entitlement.expireAt = "2025-03-01T00:00:00Z";
             // A quota of -1 is passed on as it is, not turned into an absent one.
             s.entitlement.periodQuotaBytes = -1;
             s.entitlement.periodUsedBytes = 99;
             s.entitlement.deviceCount = 1;
             s.entitlement.deviceLimit = 3;
         }},
        // Any text is a blocked reason, also an unknown or an empty one.
        {R"({"entitlement":{"blocked_reason":"SOMETHING"}})",
         [](AccountSummary& s) { s.entitlement.blockedReason = BlockedReason::fromText("SOMETHING"); }},
        {R"({"entitlement":{"blocked_reason":""}})",
         [](AccountSummary& s) { s.entitlement.blockedReason = BlockedReason::fromText(""); }},
        // Null and other kinds are absent.
        {R"({"account_no":null,"login_address":null,"backup_acknowledged":"true","status":1,"balance":null,
             "pending_order":null,"entitlement":null})",
         [](AccountSummary&) {}},
        {R"({"entitlement":{"blocked_reason":3,"plan_name":5,"tier":3.0,"expire_at":0,
                            "period_quota_bytes":"1","device_count":true,"device_limit":[1]}})",
         [](AccountSummary&) {}},
        {R"({"entitlement":["EXPIRED"],"pending_order":"ORD-1"})", [](AccountSummary&) {}},
        {R"({"entitlement":{"blocked_reason":null},"pending_order":{"order_no":7}})", [](AccountSummary&) {}},
        // Integers beyond 64 signed bits are absent; negatives stay.
        {R"({"entitlement":{"period_quota_bytes":18446744073709551615,"device_count":-2,
                            "device_limit":9223372036854775807}})",
         [](AccountSummary& s) {
             s.entitlement.deviceCount = -2;
             // The largest signed 64-bit value, 2^63 - 1, still fits. The quota in the same
             // document, 2^64 - 1, does not, so it is missing from the expected fields.
             s.entitlement.deviceLimit = 9223372036854775807;
         }},
        // A balance in another form than text is there, but no amount.
        {R"({"balance":12.5})", [](AccountSummary& s) { s.balance = Balance{}; }},
        {R"({"balance":true})", [](AccountSummary& s) { s.balance = Balance{}; }},
        // A number where the account number belongs is only written out.
        {R"({"account_no":42})", [](AccountSummary& s) { s.accountNoAsNumber = "42"; }},
        {R"({"account_no":""})", [](AccountSummary& s) { s.accountNo = ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Starting from an empty summary means that a field the reader fills in by mistake fails
        // the comparison just like one it misses.
        AccountSummary expected;
        c.expected(expected);
        EXPECT_EQ(AccountSummary::fromJson(Json::parse(c.document)), expected);
    }
}

TEST(AccountSummary, AnythingButAnObjectIsEmpty) {
    // The last document holds a valid object inside an array; it is not unwrapped.
    for (const char* document : {"null", "[]", R"("A1000001")", "42", "true", R"([{"account_no":"A1"}])"}) {
        SCOPED_TRACE(document);
        EXPECT_EQ(AccountSummary::fromJson(Json::parse(document)), AccountSummary{});
    }
}

} // namespace
} // namespace zm::session
