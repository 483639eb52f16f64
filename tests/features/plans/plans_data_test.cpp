/*
 * Checks how plan and quote answers are read, how order keys are kept, and which requests the
 * plans API sends. The reading tests start from one valid document and change a single member at a
 * time, so a rejection can only come from that member. The order key tests run first on the cache
 * alone with a counting key maker, then through the API against a fake service, where the key is
 * read back from the recorded request.
 */
#include "features/common/data/identifiers.h"
#include "features/plans/data/order_key_cache.h"
#include "features/plans/data/plan_item.h"
#include "features/plans/data/plans_api.h"
#include "features/plans/data/quote_result.h"
#include "tests/features/support/fake_api.h"
#include "tests/features/support/json_cases.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::plans;
using zm::test::kNull;
using zm::test::with;
using Json = json::Json;

namespace {

// A plan that is accepted as it stands; the other cases are derived from it. Its null quota stands
// for unlimited traffic.
Json validPlan() {
    return Json::parse(R"({"code":"m1","name":"月付","type":"TIME","tier":1,"list_price":"9.90",
        "duration_days":30,"quota_bytes":null,"device_limit":3,"badge":"推荐"})");
}

// The second line's negative amount is a deduction, and the expiry is given in UTC.
Json validQuote() {
    return Json::parse(R"({"quote_id":"q-1","plan":{"name":"月付"},"change_type":"RENEW","base_amount":"9.90",
        "lines":[{"label":"月付","amount":"9.90"},{"label":"余额抵扣","amount":"-1.00"}],
        "new_expire_at":"2024-06-01T00:00:00Z","balance_available":"1.00","expires_at":"2024-05-01T08:15:00Z"})");
}

} // namespace

TEST(PlanItem, ReadsEveryMember) {
    const PlanItem p = PlanItem::fromJson(validPlan());
    EXPECT_EQ(p.code, "m1");
    EXPECT_EQ(p.name, "月付");
    EXPECT_EQ(p.listPrice, "9.90");
    EXPECT_EQ(p.durationDays, 30);
    EXPECT_FALSE(p.quotaBytes); // unlimited
    EXPECT_EQ(p.deviceLimit, 3);
    EXPECT_EQ(p.badge, QStringLiteral("推荐"));
}

// In the case tables std::nullopt removes the member, while kNull keeps it with a null value. The
// numbers 1.0 and 30.0 are rejected although they are whole, because an integer is required by
// kind and not by value.
TEST(PlanItem, RejectsEachInvalidMember) {
    test::expectEachRejected(validPlan(),
                             {{"code", std::nullopt},
                              {"code", kNull},
                              {"code", 7},
                              {"type", std::nullopt},
                              {"tier", std::nullopt}, // validated although not kept
                              {"tier", "1"},
                              {"tier", 1.0},
                              {"list_price", 9.9}, // amounts are texts, never numbers
                              {"duration_days", 30.0},
                              {"quota_bytes", "1024"},
                              {"badge", true}},
                             "套餐数据无效", PlanItem::fromJson);
    // Kinds only: integers of any sign, texts of any length and form, unknown members ignored.
    test::expectEachAccepted(validPlan(),
                             {{"quota_bytes", -1},
                              {"duration_days", -1},
                              {"tier", -2},
                              {"name", ""},
                              {"list_price", "9,90"},
                              {"sort_order", 4}},
                             PlanItem::fromJson);
}

// A missing or null list counts as no plans, but a value of another kind, such as an object, is an
// error.
TEST(PlanItem, ListOfNoneIsEmptyAndOneBadPlanFailsTheList) {
    for (const char* data :
         {R"({})", R"({"plans":null})", R"({"plans":[]})", R"({"plans":[],"server_time":"x"})"})
        EXPECT_TRUE(parsePlanList(Json::parse(data)).empty()) << data;
    Json two = Json::object();
    two["plans"] = Json::array({validPlan(), with(validPlan(), "code", std::string("m2"))});
    const auto plans = parsePlanList(two);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[1].code, "m2");
    // The two plans before it are valid, yet the whole list throws; the bad plan is not skipped.
    two["plans"].push_back(with(validPlan(), "tier", std::nullopt));
    EXPECT_THROW(parsePlanList(two), FormatError);
    EXPECT_THROW(parsePlanList(Json::parse(R"({"plans":{}})")), FormatError);
}

TEST(QuoteResult, ReadsLinesInOrderAndTheOptionalExpiry) {
    const QuoteResult q = QuoteResult::fromJson(validQuote());
    EXPECT_EQ(q.quoteId, "q-1");
    EXPECT_EQ(q.name, "月付");
    ASSERT_EQ(q.lines.size(), 2u);
    EXPECT_EQ(q.lines[1].label, "余额抵扣");
    EXPECT_EQ(q.lines[1].amount, "-1.00");
    EXPECT_EQ(q.newExpireAt, QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()));
    // A missing and a null expiry are read alike, as no expiry.
    for (const auto& absent : {std::optional<Json>(), std::optional<Json>(kNull)})
        EXPECT_FALSE(QuoteResult::fromJson(with(validQuote(), "new_expire_at", absent)).newExpireAt);
}

// The plan and the lines are checked inside as well: a plan without a name, a line without an
// amount or a line that is a bare text fails the whole quote. The expiry may be absent, but a text
// that isn't a time is rejected.
TEST(QuoteResult, RejectsEachInvalidMember) {
    test::expectEachRejected(validQuote(),
                             {{"quote_id", std::nullopt},
                              {"plan", std::nullopt},
                              {"plan", "月付"},
                              {"plan", Json::object()},
                              {"plan", Json::parse(R"({"name":1})")},
                              {"change_type", kNull},
                              {"base_amount", 9.9},
                              {"lines", std::nullopt},
                              {"lines", Json::parse(R"([{"label":"x"}])")},
                              {"lines", Json::parse(R"([{"label":"x","amount":1}])")},
                              {"lines", Json::parse(R"(["x"])")},
                              {"new_expire_at", "soon"},
                              {"balance_available", std::nullopt},
                              {"expires_at", std::nullopt},
                              {"expires_at", "2024-05-01T25:00:00Z"}}, // validated although not kept
                             "报价数据无效", QuoteResult::fromJson);
    // Label and amount need only be texts, so an empty label and a lone "-" pass, and unknown
    // members are ignored at every level tried here.
    test::expectEachAccepted(validQuote(),
                             {{"extra", 1},
                              {"plan", Json::parse(R"({"name":"月付","code":7,"tier":2})")},
                              {"lines", Json::parse(R"([{"label":"","amount":"-","kind":"FEE"}])")}},
                             QuoteResult::fromJson);
}

// The maker numbers its keys, so the trace is exact: Q with BALANCE gets key-1 and Q with
// USDT_TRC20 gets key-2. After the success the first pair gets key-3, while the second still has
// key-2.
TEST(OrderKeyCache, KeyStaysUntilTheAttemptSucceeds) {
    int made = 0;
    OrderKeyCache cache([&] { return QStringLiteral("key-%1").arg(++made); });
    const QString first = cache.keyFor("Q", "BALANCE");
    EXPECT_EQ(cache.keyFor("Q", "BALANCE"), first); // a retry after a failure
    EXPECT_NE(cache.keyFor("Q", "USDT_TRC20"), first);
    // Success retires the key of this pair only. Keeping it would make the next order look like a
    // repeat of the finished one.
    cache.succeeded("Q", "BALANCE");
    const QString next = cache.keyFor("Q", "BALANCE");
    EXPECT_NE(next, first);
    EXPECT_EQ(cache.keyFor("Q", "USDT_TRC20"), "key-2");
}

// The cache holds 32 pairs, and eviction goes by insertion, not by last use: pair 0 is read again
// just before pair 32 arrives and is still the one dropped.
TEST(OrderKeyCache, ThirtyThirdPairEvictsTheOldest) {
    int made = 0;
    OrderKeyCache cache([&] { return QString::number(++made); });
    for (int i = 0; i < 32; ++i)
        cache.keyFor(QString::number(i), "BALANCE");
    // Both pairs are still cached, so these calls return the existing keys "1" and "2" and make no
    // new ones.
    const QString firstKey = cache.keyFor("0", "BALANCE");
    const QString secondKey = cache.keyFor("1", "BALANCE");
    cache.keyFor("32", "BALANCE");
    EXPECT_EQ(cache.size(), 32u);
    // Must come before pair 0 is asked for again: that call inserts a pair into a full cache and
    // pushes out the next oldest, which is pair 1.
    EXPECT_EQ(cache.keyFor("1", "BALANCE"), secondKey);
    EXPECT_NE(cache.keyFor("0", "BALANCE"), firstKey); // evicted, so a new key
    EXPECT_EQ(cache.size(), 32u);
}

// The plan list is requested unsigned. The quote is signed but carries no idempotency key, since
// only creating an order needs one.
TEST(PlansApi, ListAndQuoteRequests) {
    test::FakeApi api;
    Json data = Json::object();
    data["plans"] = Json::array({validPlan()});
    api.answer(data);
    EXPECT_EQ(test::await(fetchPlans(api)).size(), 1u);
    EXPECT_EQ(api.last().method, "GET");
    EXPECT_EQ(api.last().path, "/v1/plans");
    EXPECT_FALSE(api.last().options.sign);

    PlansApi plans(api.source());
    api.answer(validQuote());
    EXPECT_EQ(test::await(plans.quote("m1")).quoteId, "q-1");
    EXPECT_EQ(api.last().path, "/v1/plans/quote");
    EXPECT_TRUE(api.last().options.sign);
    EXPECT_FALSE(api.last().options.idempotencyKey);
    EXPECT_EQ(api.last().options.json->dump(), R"({"plan_code":"m1"})");
}

TEST(PlansApi, OrderKeyOutlivesFailuresAndRetiresOnSuccess) {
    test::FakeApi api;
    PlansApi plans(api.source());
    // Dereferences the optional key, so it may be called only when the last request was an order.
    const auto lastKey = [&] { return *api.last().options.idempotencyKey; };
    api.failWith(50001);
    EXPECT_THROW(test::await(plans.createOrder("Q", "BALANCE")), test::FakeServiceError);
    const QString first = lastKey();
    EXPECT_EQ(api.last().path, "/v1/orders");
    EXPECT_TRUE(api.last().options.sign);
    // The comparison is on the serialized text, so the order of the members counts as well as
    // their values.
    EXPECT_EQ(api.last().options.json->dump(),
              R"({"order_type":"PLAN","quote_id":"Q","pay_method":"BALANCE"})");

    api.answer(Json{{"order_no", "ZM1"}});
    // The same pair is sent again after the failure. Had the key changed, the service could not
    // tell this retry from a second order.
    EXPECT_EQ(test::await(plans.createOrder("Q", "BALANCE"))["order_no"], "ZM1");
    EXPECT_EQ(lastKey(), first); // the retry repeats the key

    test::await(plans.createOrder("Q", "BALANCE"));
    EXPECT_NE(lastKey(), first); // a new order after the success

    api.failWith(40201);
    // Another pay method is another pair, so it gets a key of its own even for the same quote.
    EXPECT_ANY_THROW(test::await(plans.createOrder("Q", "USDT_TRC20")));
    const QString onChain = lastKey();
    EXPECT_NE(onChain, first);
    // No key maker is passed to PlansApi here, so this checks the form of the keys it makes by
    // itself.
    EXPECT_TRUE(data::isCanonicalUuid(onChain));
}
