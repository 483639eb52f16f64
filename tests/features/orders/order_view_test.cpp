/*
 * Checks how the JSON of an order becomes an OrderView, and which deviations are tolerated. One
 * complete order serves as the base, and the cases replace or drop a single member of it, so a
 * failure points at that member. In these cases std::nullopt stands for an absent member and kNull
 * for a JSON null. The last test covers which statuses count as final.
 */
#include "features/orders/data/order_view.h"
#include "tests/features/support/json_cases.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::orders;
using zm::test::kNull;
using zm::test::with;
using Json = json::Json;

namespace {

const QString kMessage = QStringLiteral("订单数据无效");

// Built anew on each call, so a changed copy cannot affect another case. It has to be accepted as
// it stands, or the rejection cases would pass for the wrong reason. The proof's valid_until is
// 08:35:00 UTC on the same day, 20 minutes after expires_at.
Json validOrder() {
    return Json::parse(R"({"order_no":"ZM2024050100012","order_type":"PLAN","status":"PENDING",
        "status_hint":null,"pay_method":"USDT_TRC20","plan_name":"月付","base_amount":"9.90","pay_amount":"9.9037",
        "network":"TRC20","receive_address":"TQ4vB3Wk2xq1bD9h7cJrGZ5mYfXnP8aE6s",
        "address_proof":{"key_id":"fund-prod-1","valid_until":1714552500,"signature":"c2ln"},
        "chain":{"tx_hash":"ab12"},"fulfillment_result":null,
        "expires_at":"2024-05-01T08:15:00Z","completed_at":null,"created_at":"2024-05-01T08:00:00Z",
        "server_time":"2024-05-01T08:00:01Z"})");
}

QDateTime utc(int h, int m, int s = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s), QTimeZone::utc());
}

} // namespace

TEST(OrderView, ReadsEveryMember) {
    const OrderView o = OrderView::fromJson(validOrder());
    EXPECT_EQ(o.orderNo, "ZM2024050100012");
    EXPECT_EQ(o.payAmount, "9.9037");
    EXPECT_EQ(o.network, QStringLiteral("TRC20"));
    ASSERT_TRUE(o.addressProof);
    EXPECT_EQ(o.addressProof->keyId, "fund-prod-1");
    EXPECT_EQ(o.addressProof->validUntil, 1714552500);
    EXPECT_EQ(o.txHash, QStringLiteral("ab12"));
    EXPECT_FALSE(o.statusHint);
    EXPECT_EQ(o.expiresAt, utc(8, 15));
    EXPECT_EQ(o.createdAt, utc(8, 0));
    EXPECT_EQ(o.serverTime, utc(8, 0, 1));
}

TEST(OrderView, OptionalMembersMayBeAbsentOrNull) {
    for (const auto& none : {std::optional<Json>(), std::optional<Json>(kNull)}) {
        // Without created_at the reader falls back to expires_at, 08:15, and not to server_time,
        // which is 08:00:01.
        EXPECT_EQ(OrderView::fromJson(with(validOrder(), "created_at", none)).createdAt, utc(8, 15));
        EXPECT_FALSE(OrderView::fromJson(with(validOrder(), "address_proof", none)).addressProof);
        EXPECT_FALSE(OrderView::fromJson(with(validOrder(), "chain", none)).txHash);
    }
    // A chain object without tx_hash is valid too and reads as no hash.
    EXPECT_FALSE(OrderView::fromJson(with(validOrder(), "chain", Json::object())).txHash);
    // The completed_at here is 00:10 UTC, earlier than created_at, and still passes, so the times
    // are not checked against each other. Unknown status and order_type values are accepted as
    // well.
    test::expectEachAccepted(
        validOrder(),
        {{"completed_at", "2024-05-01T08:10:00+08:00"},
         {"status", "SOMETHING_NEW"},
         {"order_type", "TOPUP"},
         {"plan_name", std::nullopt},
         {"network", std::nullopt},
         {"receive_address", std::nullopt},
         // Members nobody names are ignored, and texts carry no length or form
         // of the reader's own: a poll must never fail on a newer service.
         {"updated_at", "2024-05-01T08:05:00Z"},
         {"order_no", ""},
         {"pay_amount", "9.90 USDT"},
         {"address_proof", Json::parse(R"({"key_id":"k","valid_until":1,"signature":"s","x":1})")},
         {"chain", Json::parse(R"({"tx_hash":"ab12","confirmations":3})")}},
        OrderView::fromJson);
}

TEST(OrderView, RejectsEachInvalidMember) {
    // Amounts must be JSON strings, so the number 9.9 is refused where "9.90" is read. The number
    // 1714551300 is the same instant as the valid expires_at, 08:15 UTC, and fails only for its
    // type. Optional members may be missing, but a malformed one, such as a proof without its
    // signature, fails the whole order instead of being dropped.
    test::expectEachRejected(
        validOrder(),
        {{"order_no", std::nullopt},
         {"order_no", 12},
         {"order_type", kNull},
         {"status", std::nullopt},
         {"status_hint", 1},
         {"pay_method", std::nullopt}, // required although not kept
         {"base_amount", std::nullopt},
         {"base_amount", 9.9},
         {"pay_amount", 9.9037},
         {"network", 1},
         {"receive_address", Json::array()},
         {"address_proof", "proof"},
         {"address_proof", Json::parse(R"({"key_id":"k","valid_until":1})")},
         {"address_proof", Json::parse(R"({"key_id":"k","valid_until":1.5,"signature":"s"})")},
         {"chain", "ab12"},
         {"chain", Json::parse(R"({"tx_hash":5})")},
         {"fulfillment_result", false},
         {"expires_at", std::nullopt},
         {"expires_at", "2024-05-01"},
         {"expires_at", 1714551300},
         {"completed_at", "later"}, // validated although not kept
         {"created_at", "2024-13-01T00:00:00Z"},
         {"server_time", std::nullopt}},
        kMessage, OrderView::fromJson);
    EXPECT_THROW(OrderView::fromJson(Json::array()), FormatError);
}

TEST(OrderView, OnlyCompletedExpiredAndCancelledAreFinal) {
    // Matching is exact and case-sensitive, so "completed" is not final. PAID and REFUNDED also
    // count as still open.
    const struct {
        const char* status;
        bool final;
    } cases[] = {{"PENDING", false}, {"CONFIRMING", false}, {"PAID", false},     {"COMPLETED", true},
                 {"EXPIRED", true},  {"CANCELLED", true},   {"REFUNDED", false}, {"completed", false}};
    for (const auto& c : cases)
        EXPECT_EQ(OrderView::fromJson(with(validOrder(), "status", c.status)).isFinal(), c.final) << c.status;
}
