// The stand-in's commerce endpoints, checked with the client's own parsers so
// that what the stand-in serves is what the client accepts.
#include "core/async/virtual_clock.h"
#include "features/account/data/account_device.h"
#include "features/invite/data/invite_info.h"
#include "features/invite/data/invite_reward.h"
#include "features/ledger/data/ledger_entry.h"
#include "features/orders/data/order_view.h"
#include "features/plans/data/plan_item.h"
#include "features/plans/data/quote_result.h"
#include "features/redeem/data/redeem_result.h"
#include "features/traffic/data/traffic_day.h"
#include "features/trial/data/trial_status.h"
#include "tools/service-standin/commerce/commerce_book.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::standin;

namespace {

// A fixed start in Unix seconds, so that expiry depends only on what a test adds to it.
constexpr std::int64_t kStart = 1'800'000'000;

// Each test gets its own book, so idempotency keys, balances and used codes do not carry over from
// one test to another.
struct Book : ::testing::Test {
    std::int64_t now = kStart;
    // The book asks for the time through this lambda, so adding to `now` moves its clock at once.
    CommerceBook book{[this] { return now; }};

    // Sends one request straight to the book, without a network. If the book does not handle the
    // path, the failure is recorded and a 404 reply is returned, so the test goes on without
    // reading an empty optional.
    ApiReply send(const std::string& method, const std::string& path, Json body = nullptr,
                  std::optional<std::string> key = std::nullopt,
                  std::map<std::string, std::vector<std::string>> query = {},
                  const std::string& account = "100001") {
        ApiRequest r;
        r.method = method;
        r.path = path;
        r.body = std::move(body);
        r.idempotencyKey = std::move(key);
        r.query = std::move(query);
        r.accountNo = account;
        // The device follows from the account: account 100001 calls from dev-100001, which the
        // device checks below rely on.
        r.deviceId = "dev-" + account;
        auto reply = book.handle(r);
        EXPECT_TRUE(reply) << path;
        return reply ? *reply : ApiReply::error(404, 40401, "none");
    }
    // Reads as account 100001 with an optional tag from an earlier reply. The values are given by
    // position, so they must follow the field order of ApiRequest. The path must be one the book
    // handles, as the result is dereferenced directly.
    ApiReply etagRead(const std::string& path, std::optional<std::string> tag) {
        ApiRequest r{"GET", path, {}, nullptr, "100001", "dev-100001", std::nullopt, tag};
        return *book.handle(r);
    }
    // Gets a new quote and returns its id. Tests take one per purchase, since a quote can be
    // spent, outdated by a price change or expired.
    std::string quoteFor(const std::string& plan) {
        const ApiReply q = send("POST", "/v1/plans/quote", {{"plan_code", plan}});
        EXPECT_EQ(q.status, 200);
        return plans::QuoteResult::fromJson(q.data).quoteId.toStdString();
    }
    ApiReply order(const std::string& quote, const std::string& method, const std::string& key) {
        return send("POST", "/v1/orders",
                    {{"order_type", "PLAN"}, {"quote_id", quote}, {"pay_method", method}}, key);
    }
};

} // namespace

TEST_F(Book, OnChainOrderCompletesOnTheExactPaymentWithAProofTheClientTrusts) {
    EXPECT_EQ(plans::parsePlanList(send("GET", "/v1/plans").data).size(), book.plans().size());
    const ApiReply created = order(quoteFor("month"), "USDT_TRC20", "k1");
    ASSERT_EQ(created.status, 200);
    const auto pending = orders::OrderView::fromJson(created.data);
    EXPECT_EQ(pending.status, "PENDING");
    EXPECT_NE(pending.payAmount, "9.90"); // carries its identifying tail
    // The three optionals are dereferenced below, so the test must stop here if one is absent.
    ASSERT_TRUE(pending.addressProof && pending.receiveAddress && pending.network);
    // The proof is checked at the book's time, not the machine's, because the book made it at
    // `now`.
    const VirtualClock clock(QDateTime::fromSecsSinceEpoch(now, Qt::UTC));
    EXPECT_TRUE(pending.addressProof->verify(*pending.receiveAddress, *pending.network, clock));
    // One added character must break the proof, which shows that it is bound to this address.
    EXPECT_FALSE(pending.addressProof->verify(*pending.receiveAddress + "x", *pending.network, clock));

    const std::string path = "/v1/orders/" + pending.orderNo.toStdString();
    const ApiReply first = etagRead(path, std::nullopt);
    ASSERT_TRUE(first.etag);
    // Nothing changed between the two reads, so the tag still matches and no body is sent.
    EXPECT_EQ(etagRead(path, first.etag).status, 304);

    EXPECT_TRUE(book.pay(pending.orderNo.toStdString(), pending.payAmount.toStdString()));
    // Sent with the tag from before the payment: a 200 shows that completing the order changed its
    // tag.
    const ApiReply paid = etagRead(path, first.etag);
    ASSERT_EQ(paid.status, 200);
    const auto completed = orders::OrderView::fromJson(paid.data);
    EXPECT_EQ(completed.status, "COMPLETED");
    EXPECT_TRUE(completed.txHash);

    // The same key repeats the first answer; the same key for another body conflicts.
    EXPECT_EQ(order("qt-none", "USDT_TRC20", "k1").code, 40901);
}

// The order moves on through reads alone. After markReceived the first read gives CONFIRMING and
// the next COMPLETED, with no clock change or payment call in between. Once completed it stays
// put, so the last read gives 304.
TEST_F(Book, AReceivedPaymentShowsConfirmingThenCompleted) {
    const auto pending = orders::OrderView::fromJson(order(quoteFor("month"), "USDT_TRC20", "k9").data);
    const std::string path = "/v1/orders/" + pending.orderNo.toStdString();
    const ApiReply first = etagRead(path, std::nullopt);
    // An unknown order number is refused with false and changes nothing for the order under test.
    EXPECT_FALSE(book.markReceived("ZM-none"));
    ASSERT_TRUE(book.markReceived(pending.orderNo.toStdString()));
    EXPECT_FALSE(book.markReceived(pending.orderNo.toStdString())); // no longer waiting
    const ApiReply confirming = etagRead(path, first.etag);
    ASSERT_EQ(confirming.status, 200);
    EXPECT_EQ(orders::OrderView::fromJson(confirming.data).status, "CONFIRMING");
    const ApiReply completed = etagRead(path, confirming.etag);
    ASSERT_EQ(completed.status, 200);
    const auto done = orders::OrderView::fromJson(completed.data);
    EXPECT_EQ(done.status, "COMPLETED");
    EXPECT_TRUE(done.txHash);
    EXPECT_EQ(etagRead(path, completed.etag).status, 304);
}

TEST_F(Book, BalanceOrdersAndTheirRefusals) {
    const std::string quote = quoteFor("year");
    book.setBalance("100001", "1.00");
    // 1.00 does not cover the year plan. The refusal leaves the quote unspent, so the same quote
    // succeeds below once the balance is 100.
    EXPECT_EQ(order(quote, "BALANCE", "k2").code, 40201);
    book.setBalance("100001", "100");
    const ApiReply done = order(quote, "BALANCE", "k3");
    ASSERT_EQ(done.status, 200);
    EXPECT_EQ(orders::OrderView::fromJson(done.data).status, "COMPLETED");
    // A new key makes this a new purchase, so the spent quote is refused. With k3 again, the
    // stored answer comes back instead.
    EXPECT_EQ(order(quote, "BALANCE", "k4").code, 41001);     // a quote buys once
    EXPECT_EQ(order(quote, "BALANCE", "k3").data, done.data); // the repeat of the success

    const std::string stale = quoteFor("month");
    // The price changes after the quote was given, so the order is refused rather than charged at
    // either price.
    book.setPrice("month", "10.90");
    EXPECT_EQ(order(stale, "BALANCE", "k5").code, 42202);
    const std::string late = quoteFor("month");
    // 15 minutes and one second later the quote has run out, and it gets the same code as a spent
    // one.
    now += 901;
    EXPECT_EQ(order(late, "BALANCE", "k6").code, 41001);
}

TEST_F(Book, PendingOrdersExpireAndCancel) {
    const auto created = orders::OrderView::fromJson(order(quoteFor("month"), "USDT_TRC20", "k7").data);
    const std::string base = "/v1/orders/" + created.orderNo.toStdString();
    const ApiReply cancelled = send("POST", base + "/cancel", nullptr, "c1");
    EXPECT_EQ(orders::OrderView::fromJson(cancelled.data).status, "CANCELLED");
    // A number that matches no order is answered as not found, even when it holds dots and an
    // encoded slash.
    EXPECT_EQ(send("POST", "/v1/orders/ZM..%2Fx/cancel", nullptr, "c2").code, 40401);

    const auto other = orders::OrderView::fromJson(order(quoteFor("month"), "USDT_TRC20", "k8").data);
    // No call expires the order: the time passes, and the next read reports it.
    now += 901;
    EXPECT_EQ(
        orders::OrderView::fromJson(etagRead("/v1/orders/" + other.orderNo.toStdString(), {}).data).status,
        "EXPIRED");
    const auto list = send("GET", "/v1/orders", nullptr, {}, {{"limit", {"20"}}});
    EXPECT_EQ(list.data["items"].size(), 3u); // two plans and the earlier top-up
    // Cancelled and expired orders must also parse, and the dump tells which item failed.
    for (const auto& item : list.data["items"])
        EXPECT_NO_THROW(orders::OrderView::fromJson(item)) << item.dump();
}

// The ledger holds 24 entries: a page of 20 with a cursor, then the remaining 4 without one, which
// marks the end.
TEST_F(Book, LedgersPageWithCursors) {
    const auto first =
        ledger::parseLedgerBatch(send("GET", "/v1/balance/ledger", nullptr, {}, {{"limit", {"20"}}}).data);
    ASSERT_EQ(first.items.size(), 20u);
    ASSERT_TRUE(first.nextCursor);
    const auto second =
        ledger::parseLedgerBatch(send("GET", "/v1/balance/ledger", nullptr, {},
                                      {{"limit", {"20"}}, {"cursor", {first.nextCursor->toStdString()}}})
                                     .data);
    EXPECT_EQ(second.items.size(), 4u);
    EXPECT_FALSE(second.nextCursor);
    // The second page must go on after the first rather than start again.
    EXPECT_NE(first.items[0].id, second.items[0].id);
    // An unreadable cursor is an error. Treating it as absent would send the client back to the
    // first page.
    EXPECT_EQ(send("GET", "/v1/balance/ledger", nullptr, {}, {{"cursor", {"bogus"}}}).code, 42200);
    EXPECT_NO_THROW(ledger::parseLedgerBatch(send("GET", "/v1/entitlements/ledger").data));
}

// The steps build on each other: the trial must be running before the card is redeemed, or there
// would be nothing to extend, and the invitation must be bound before the second attempt can
// conflict.
TEST_F(Book, TrialRedeemTrafficDevicesAndInvitations) {
    EXPECT_TRUE(trial::TrialStatus::fromJson(send("GET", "/v1/trial").data).eligible);
    const Json claim = {{"install_id", "6ba7b811-9dad-11d1-80b4-00c04fd430c8"}};
    EXPECT_TRUE(trial::TrialGrant::fromJson(send("POST", "/v1/trial", claim).data).active);
    EXPECT_FALSE(trial::TrialGrant::fromJson(send("POST", "/v1/trial", claim).data).active); // claimed before
    EXPECT_EQ(send("POST", "/v1/trial", claim, {}, {}, "100002").code, 40903); // same machine, other account
    // The status read agrees with the claim: an account that has had its trial is told why it is
    // no longer eligible.
    EXPECT_EQ(trial::TrialStatus::fromJson(send("GET", "/v1/trial").data).reason,
              QStringLiteral("ALREADY_CLAIMED"));

    const auto card =
        redeem::RedeemResult::fromJson(send("POST", "/v1/redeem-codes", {{"code", "ZMWEEK-2024-0001"}}).data);
    EXPECT_EQ(card.durationDays, 7);
    EXPECT_TRUE(card.extended); // the running trial is of the same tier
    const ApiReply used = send("POST", "/v1/redeem-codes", {{"code", "ZMWEEK-2024-0001"}});
    EXPECT_EQ(used.code, 40902);
    EXPECT_EQ(used.message, "已使用");

    // The parser is given the same number of days as the request, and the series must hold exactly
    // 30.
    EXPECT_EQ(
        traffic::parseDailySeries(send("GET", "/v1/traffic/daily", nullptr, {}, {{"days", {"30"}}}).data, 30)
            .size(),
        30u);
    const auto devices = account::DeviceList::fromJson(send("GET", "/v1/devices").data);
    ASSERT_EQ(devices.devices.size(), 1u);
    EXPECT_TRUE(devices.devices[0].isCurrent);
    // The device making the request cannot remove itself.
    EXPECT_EQ(send("DELETE", "/v1/devices/dev-100001", nullptr, "d1").code, 42201);

    const std::string code = book.inviteCodeOf("100001");
    // This answer is dropped. The next read still accepts a binding, so looking at the page does
    // not use it up.
    send("GET", "/v1/invite", nullptr, {}, {}, "100003");
    EXPECT_TRUE(invite::InviteInfo::fromJson(send("GET", "/v1/invite", nullptr, {}, {}, "100003").data)
                    .acceptsBinding());
    const Json bind = {{"code", code}, {"method", "MANUAL"}};
    EXPECT_TRUE(
        invite::InviteBindResult::fromJson(send("POST", "/v1/invite/bind", bind, "b1", {}, "100003").data)
            .bound);
    // The key is new, so this is not a repeat of the stored answer but a second binding, which
    // conflicts.
    EXPECT_EQ(send("POST", "/v1/invite/bind", bind, "b2", {}, "100003").code, 40903);
    // Sent as the default account 100001, which owns the code: nobody can invite themselves.
    EXPECT_EQ(send("POST", "/v1/invite/bind", {{"code", code}, {"method", "MANUAL"}}, "b3").code, 42201);
    // Read as the inviting account. The real reward comes first and the example entry after it.
    const auto rewards = invite::parseRewardPage(send("GET", "/v1/invite/rewards").data);
    ASSERT_EQ(rewards.items.size(), 2u);
    EXPECT_FALSE(rewards.items[0].isExample);
    EXPECT_TRUE(rewards.items[1].isExample);
}
