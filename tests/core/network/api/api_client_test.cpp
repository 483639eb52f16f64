#include "core/async/virtual_clock.h"
#include "core/network/address/api_address_memory.h"
#include "core/network/http/qt_socket_connector.h"
#include "core/network/http/transport_error.h"
#include "tests/core/network/api/standin_fixture.h"
#include "tests/core/network/support/pump.h"
#include "tests/core/network/support/scripted_http_server.h"
#include "tests/support/await.h"
#include "tests/support/deep_json.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zm;
using namespace std::chrono_literals;
using standin::Access;
using standin::Fault;
using standin::Json;
using standin::Reply;
using standin::RequestContext;

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kMe = QStringLiteral("/v1/test/me");
const QString kOrders = QStringLiteral("/v1/test/orders");

// Returns the ApiException the task ended with, or nullopt when it succeeded. Other exceptions,
// such as a TransportError, pass through and fail the test.
template <typename T> std::optional<ApiException> apiFailure(Task<T> task) {
    try {
        test::await(std::move(task));
    } catch (const ApiException& error) {
        return error;
    }
    return std::nullopt;
}

// The counterpart for failures below the API level: an ApiException is not caught here, so a test
// also proves which of the two kinds of error it got.
template <typename T> std::optional<TransportError::Kind> transportFailure(Task<T> task) {
    try {
        test::await(std::move(task));
    } catch (const TransportError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Awaits every task, so concurrent calls all run before any is checked.
std::vector<std::optional<ApiException>> apiFailures(std::vector<Task<json::Json>> tasks) {
    // The results keep the order of the tasks.
    std::vector<std::optional<ApiException>> out;
    for (auto& task : tasks)
        out.push_back(apiFailure(std::move(task)));
    return out;
}

class ApiClientTest : public test::StandinFixture {
protected:
    // A client of a loopback server that answers with the test's raw bytes.
    std::unique_ptr<ApiClient> rawClient(const test::ScriptedHttpServer& server) {
        // The made-up name is entered in the resolver's table as loopback. The URL is plain http,
        // so the raw bytes arrive without a TLS layer.
        const QString host = QStringLiteral("raw.zomel-standin.example");
        resolver->table[host] = {QHostAddress(QHostAddress::LocalHost)};
        return makeClient(QStringLiteral("http://%1:%2").arg(host).arg(server.port()));
    }
};

TEST_F(ApiClientTest, SignedCallsAreAcceptedByTheServiceVerifier) {
    signIn();
    ApiCallOptions options;
    options.sign = true;
    options.json = json::Json{{"plan", "P1"}, {"note", "中文 & ="}};
    // Covers the cases that matter for the signed query: keys out of order, a repeated key, a
    // space, a non-ASCII value and a key without values. On the wire the keys are sorted, the two
    // values of b keep their order 2, 1, the space becomes a plus sign, and e disappears, as the
    // raw query checked below shows.
    options.query = {{"b", {"2", "1"}}, {"a", {"x y"}}, {"z", {"中"}}, {"e", {}}};
    options.idempotencyKey = QStringLiteral("0b9e8f5c-1d2a-4e3b-8c7d-6a5f4e3d2c1b");
    const json::Json data = test::await(api->call(kPost, kOrders, options));
    EXPECT_EQ(data["received"], options.json);
    EXPECT_EQ(data["query"], (json::Json{{"a", {"x y"}}, {"b", {"2", "1"}}, {"z", {"中"}}}));

    // Without a body, and with an escaped path segment.
    ApiCallOptions bodiless;
    bodiless.sign = true;
    // The slash must travel as %2F: sent bare it would split the order number into two path
    // segments. The service answers with the decoded A/B-1.
    const json::Json deleted =
        test::await(api->call(QStringLiteral("DELETE"), QStringLiteral("/v1/test/orders/A%2FB-1"), bodiless));
    EXPECT_EQ(deleted["order_no"], "A/B-1");

    // Signing in adds nothing to the recorded requests, so the first one is the POST above.
    const auto sent = standin.requests().front();
    EXPECT_EQ(sent.headers.at("x-app-version"), "1.0.0+100");
    EXPECT_EQ(sent.headers.at("x-platform"), "WINDOWS");
    EXPECT_EQ(sent.headers.at("accept-language"), "zh-CN");
    EXPECT_EQ(sent.headers.at("idempotency-key"), options.idempotencyKey->toStdString());
    EXPECT_EQ(sent.headers.at("content-type"), "application/json");
    EXPECT_EQ(sent.headers.at("authorization").rfind("Bearer at-", 0), 0u);
    EXPECT_EQ(sent.rawQuery, "a=x+y&b=2&b=1&z=%E4%B8%AD");
}

TEST_F(ApiClientTest, SigningWithoutADeviceUidFailsBeforeSending) {
    signIn();
    // The uid is taken out of both stores, so no copy is left to sign with.
    secure.entries.remove(QStringLiteral("device_uid"));
    prefs.values.remove(QStringLiteral("device_uid"));
    ApiCallOptions options;
    options.sign = true;
    EXPECT_THROW(test::await(api->call(kPost, kOrders, options)), StateError);
    // The missing uid must stop the call locally, before an unsigned or half-signed request goes
    // out.
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(ApiClientTest, ConcurrentExpiredTokensShareOneRefresh) {
    const Session before = signIn();
    // Only the service forgets the token; the client still believes in it and learns of the expiry
    // from the answers to both calls.
    standin.expireAccessToken(before.accountNo.toStdString());
    std::vector<Task<json::Json>> calls;
    calls.push_back(api->call(kGet, kMe));
    calls.push_back(api->call(kGet, kMe));
    for (const auto& failure : apiFailures(std::move(calls)))
        EXPECT_FALSE(failure) << failure->textForm().toStdString();
    // A second refresh would present a refresh token that the first one had already replaced.
    EXPECT_EQ(standin.count("POST", "/v1/auth/refresh"), 1);
    const auto after = storedSession();
    ASSERT_TRUE(after);
    EXPECT_NE(after->accessToken, before.accessToken);
    EXPECT_NE(after->refreshToken, before.refreshToken);
}

// An empty string and a single space both count as blank. Stored in place of the real tokens, they
// would leave the login with nothing to refresh with.
TEST_F(ApiClientTest, ARefreshAnswerWithBlankTokensKeepsTheStoredOnes) {
    const Session before = signIn();
    standin.expireAccessToken(before.accountNo.toStdString());
    standin.scriptFault(
        "POST", "/v1/auth/refresh",
        Fault::rawStatus(200, R"({"data":{"access_token":"","refresh_token":" "}})", "application/json"));
    // The repetition still carries the expired token, and its 40101 is passed on.
    EXPECT_THROW(test::await(api->call(kGet, kMe)), ApiException);
    const auto after = storedSession();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->accessToken, before.accessToken);
    EXPECT_EQ(after->refreshToken, before.refreshToken);
}

TEST_F(ApiClientTest, CallsCheckTheSessionWithoutReadingTheStoreAgain) {
    const Session before = signIn();
    // Signing in may read the store, so the count is taken afterwards and compared at the end. An
    // unsigned call, a signed call and a call with a refresh must leave it unchanged.
    const int reads = secure.readsOf[QStringLiteral("session")];
    ApiCallOptions signed_;
    signed_.sign = true;
    EXPECT_NO_THROW(test::await(api->call(kGet, kMe)));
    EXPECT_NO_THROW(test::await(api->call(kPost, kOrders, signed_)));
    standin.expireAccessToken(before.accountNo.toStdString());
    EXPECT_NO_THROW(test::await(api->call(kGet, kMe)));
    EXPECT_EQ(secure.readsOf[QStringLiteral("session")], reads);

    // What the calls saw is what is stored.
    const auto stored =
        Session::fromJson(json::parse(secure.entries[QStringLiteral("session")].toUtf8(), {}));
    // The refresh did write its new token to the store, so saving the reads does not mean the
    // stored session falls behind.
    EXPECT_NE(stored.accessToken, before.accessToken);
    EXPECT_EQ(storedSession(), stored);
}

TEST_F(ApiClientTest, AnExpectedSessionKeptAcrossARefreshStillRefreshesAgain) {
    // Callers keep the sign-in session for the whole login; the stored tokens
    // move on with every refresh.
    const Session signedIn = signIn();
    ApiCallOptions forLogin;
    forLogin.expectedSession = signedIn;
    standin.expireAccessToken(signedIn.accountNo.toStdString());
    // This call without an expected session performs the first refresh, after which the tokens in
    // forLogin are out of date.
    EXPECT_NO_THROW(test::await(api->call(kGet, kMe)));
    standin.expireAccessToken(signedIn.accountNo.toStdString());
    // The old tokens must neither make the login look changed nor make it seem that another call
    // has already refreshed. In both cases the call would fail instead of refreshing a second
    // time.
    const auto failure = apiFailure(api->call(kGet, kMe, forLogin));
    EXPECT_FALSE(failure) << failure->textForm().toStdString();
    EXPECT_EQ(standin.count("POST", "/v1/auth/refresh"), 2);

    // And concurrent calls of that login still share one refresh.
    standin.expireAccessToken(signedIn.accountNo.toStdString());
    std::vector<Task<json::Json>> calls;
    calls.push_back(api->call(kGet, kMe, forLogin));
    calls.push_back(api->call(kGet, kMe, forLogin));
    for (const auto& concurrent : apiFailures(std::move(calls)))
        EXPECT_FALSE(concurrent) << concurrent->textForm().toStdString();
    EXPECT_EQ(standin.count("POST", "/v1/auth/refresh"), 3);
}

TEST_F(ApiClientTest, AtMostOneRepetitionPerCall) {
    signIn();
    // 40101 twice: one refresh, one repetition, then the caller sees it.
    standin.scriptFault("GET", "/v1/test/me", Fault::error(40101, "登录已过期").count(2));
    // The fault is set for two answers, so the repetition after the refresh meets 40101 again. A
    // third attempt would succeed and hide the error.
    EXPECT_EQ(apiFailure(api->call(kGet, kMe))->code(), 40101);
    EXPECT_EQ(standin.count("POST", "/v1/auth/refresh"), 1);
    EXPECT_EQ(standin.count("GET", "/v1/test/me"), 2);

    // 40101, then 40105 on the repetition: passed on without a resync.
    standin.scriptFault("GET", "/v1/test/me", Fault::error(40101, "登录已过期"));
    // Queued behind the 40101, so it answers the repetition. The details carry a usable
    // server_time, which is why the offset must be checked: it stays 0 because the call's one
    // repetition is already spent.
    standin.scriptFault("GET", "/v1/test/me",
                        Fault::error(40105, "时间", Json{{"server_time", "2030-01-01T00:00:00Z"}}));
    EXPECT_EQ(apiFailure(api->call(kGet, kMe))->code(), 40105);
    EXPECT_EQ(api->clockOffset(), 0);

    // 40105 without details: repeated once with the offset unchanged.
    standin.scriptFault("GET", "/v1/test/me", Fault::error(40105, "时间"));
    // The fault answers once, so the repetition gets the normal answer even though there was no
    // time to align to.
    EXPECT_NO_THROW(test::await(api->call(kGet, kMe)));
    EXPECT_EQ(api->clockOffset(), 0);
    // Three calls, each sent twice: 2 + 2 + 2.
    EXPECT_EQ(standin.count("GET", "/v1/test/me"), 6);
}

TEST_F(ApiClientTest, ClockSkewIsCorrectedFromTheServiceTime) {
    signIn();
    standin.setClockSkew(3600s);
    ApiCallOptions options;
    options.sign = true;
    options.json = json::Json::object();
    // The first attempt is signed with the client's own time, an hour off, and is rejected. The
    // client takes the offset from the service's time and signs again, which makes the two POSTs
    // counted below.
    EXPECT_NO_THROW(test::await(api->call(kPost, kOrders, options)));
    EXPECT_EQ(standin.count("POST", "/v1/test/orders"), 2);
    // The two seconds of tolerance cover the time that passes while the test runs.
    EXPECT_NEAR(double(api->clockOffset()), 3600.0, 2.0);

    // Every successful answer carrying server_time realigns the clock.
    standin.setClockSkew(-120s);
    test::await(api->call(kGet, QStringLiteral("/v1/test/clock")));
    // The new offset replaces the old one and is not added to it: -120, not 3480.
    EXPECT_NEAR(double(api->clockOffset()), -120.0, 2.0);
}

TEST_F(ApiClientTest, ConcurrentSessionLossesDeleteOnceAndReportOnce) {
    const Session session = signIn();
    std::vector<int> reported;
    const quint64 ticket = api->setOnSessionLost([&](int code) { reported.push_back(code); });
    // The service now answers 40107 for this account, so each of the three running calls can run
    // into the loss.
    standin.loseSession(session.accountNo.toStdString(), 40107);
    std::vector<Task<json::Json>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(api->call(kGet, kMe));
    // A call whose answer arrives after the deletion finds the login gone.
    int losses = 0;
    for (const auto& failure : apiFailures(std::move(calls))) {
        ASSERT_TRUE(failure);
        if (failure->code() == 40107)
            ++losses;
        else
            EXPECT_EQ(failure->message(), QStringLiteral("登录状态已变化，请重新操作"));
    }
    // How many calls see the code itself depends on timing, so only a lower bound is checked. The
    // callback, in contrast, must have fired exactly once.
    EXPECT_GE(losses, 1);
    EXPECT_EQ(reported, std::vector<int>{40107});
    EXPECT_FALSE(storedSession());

    // Clearing with a stale ticket keeps the current callback.
    api->clearOnSessionLost(ticket + 1);
    const Session again = signIn();
    standin.expireAccessToken(again.accountNo.toStdString());
    // Here the loss shows up in the answer to the refresh and not in the call's own. The caller
    // gets 40108 in place of the 40101 that started the refresh, and the session is deleted as
    // before.
    standin.scriptFault("POST", "/v1/auth/refresh", Fault::error(40108, "已在别处登录"));
    EXPECT_EQ(apiFailure(api->call(kGet, kMe))->code(), 40108);
    // The second entry also proves that the callback survived the clearing with the wrong ticket.
    EXPECT_EQ(reported, (std::vector<int>{40107, 40108}));
    EXPECT_FALSE(storedSession());
}

TEST_F(ApiClientTest, AnswersForAnotherLoginAreNeverReturned) {
    // Nobody has signed in yet, so this call has its own message, different from that of a changed
    // login.
    EXPECT_EQ(apiFailure(api->call(kGet, kMe))->message(), QStringLiteral("未登录"));

    const Session first = signIn();
    // Differs from the signed-in session in account and device, so it stands for another login and
    // not for the same one with newer tokens.
    const Session other{QStringLiteral("A200002"), QStringLiteral("dev-9"), QStringLiteral("t"),
                        QStringLiteral("r"), QString()};
    ApiCallOptions forOther;
    forOther.expectedSession = other;
    const auto refused = apiFailure(api->call(kGet, kMe, forOther));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), 40101);
    EXPECT_EQ(refused->message(), QStringLiteral("登录状态已变化，请重新操作"));
    // The mismatch is found before sending, so the request does not go out under the wrong
    // account.
    EXPECT_EQ(standin.count("GET", "/v1/test/me"), 0);

    // Another account signs in while the answer is on its way.
    standin.scriptFault("GET", "/v1/test/me", Fault::delayed(400ms));
    auto running = api->call(kGet, kMe);
    // Waits until the service has the request, so that the session is replaced between sending and
    // answering. Replacing it earlier would only test the check made before sending.
    ASSERT_TRUE(test::pumpUntil([&] { return standin.count("GET", "/v1/test/me") == 1; }));
    test::await(sessions->saveSession(other));
    // The answer itself is a good one. It is dropped because the session stored now is no longer
    // the one the request was sent with.
    const auto dropped = apiFailure(std::move(running));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->message(), QStringLiteral("登录状态已变化，请重新操作"));
}

TEST_F(ApiClientTest, UnwrapsEveryKindOfEnvelope) {
    signIn();
    struct Case {
        Fault fault;
        int code;
        QString message;
        std::optional<json::Json> details;
        std::optional<QString> requestId;
    };
    // Without a usable code in the body, the code is the HTTP status times 100 plus 1: 502 gives
    // 50201 and 409 gives 40901. Details count only when they are an object, so the list [1] is
    // dropped. The three codes out of range would read as -1, 0 and 1 if cut to 32 bits. The last
    // blank message contains U+3000, a space outside ASCII.
    const Case cases[] = {
        {Fault::rawStatus(502, "<html><body>Bad Gateway</body></html>"),
         50201,
         QStringLiteral("请求失败"),
         {},
         {}},
        {Fault::rawStatus(
             404, R"({"error":{"code":40402,"message":"订单不存在","details":{"k":1}},"request_id":"r-7"})",
             "application/json"),
         40402, QStringLiteral("订单不存在"), json::Json{{"k", 1}}, QStringLiteral("r-7")},
        {Fault::rawStatus(500, "[1,2]", "application/json"), 50001, QStringLiteral("请求失败"), {}, {}},
        {Fault::rawStatus(409, R"({"error":{"message":"冲突","details":[1]}})", "application/json"),
         40901,
         QStringLiteral("冲突"),
         {},
         {}},
        // A code beyond int counts as none.
        {Fault::rawStatus(400, R"({"error":{"code":18446744073709551615,"message":"大"}})",
                          "application/json"),
         40001,
         QStringLiteral("大"),
         {},
         {}},
        {Fault::rawStatus(400, R"({"error":{"code":-9223372036854775808}})", "application/json"),
         40001,
         QStringLiteral("请求失败"),
         {},
         {}},
        {Fault::rawStatus(400, R"({"error":{"code":4294967297}})", "application/json"),
         40001,
         QStringLiteral("请求失败"),
         {},
         {}},
        // An empty or blank message says nothing: the generic text stands in.
        {Fault::rawStatus(403, R"({"error":{"code":40301,"message":""}})", "application/json"),
         40301,
         QStringLiteral("请求失败"),
         {},
         {}},
        {Fault::rawStatus(403, "{\"error\":{\"code\":40302,\"message\":\" \\t\u3000\"}}", "application/json"),
         40302,
         QStringLiteral("请求失败"),
         {},
         {}},
        // A redirect is an error, never followed: it would carry the token elsewhere.
        {Fault::rawStatus(302, "", "text/plain"), 30201, QStringLiteral("请求失败"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The fault is used up by the call below, so the rows do not affect one another.
        standin.scriptFault("GET", "/v1/test/me", c.fault);
        const auto failure = apiFailure(api->call(kGet, kMe));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), c.code);
        EXPECT_EQ(failure->message(), c.message);
        // Every row showing the generic text gave no message of its own.
        EXPECT_EQ(failure->hasMessage(), c.message != QStringLiteral("请求失败"));
        EXPECT_EQ(failure->details(), c.details);
        EXPECT_EQ(failure->requestId(), c.requestId);
    }
    EXPECT_EQ(ApiException(50201, QStringLiteral("请求失败")).textForm(),
              QStringLiteral("ApiException(50201, 请求失败, request_id=null)"));

    // With a 2xx status the caller gets an object in every row: text that is no JSON, a null and a
    // list all become an empty one. Callers can thus look up fields without first checking the
    // type.
    const std::pair<Fault, json::Json> successes[] = {
        {Fault::rawStatus(200, "not json", "text/plain"), json::Json::object()},
        {Fault::rawStatus(200, R"({"data":null})", "application/json"), json::Json::object()},
        {Fault::rawStatus(200, R"({"data":[1]})", "application/json"), json::Json::object()},
        {Fault::rawStatus(201, R"({"data":{"id":3}})", "application/json"), json::Json{{"id", 3}}},
    };
    for (const auto& [fault, expected] : successes) {
        standin.scriptFault("GET", "/v1/test/me", fault);
        EXPECT_EQ(test::await(api->call(kGet, kMe)), expected);
    }
    EXPECT_EQ(test::await(api->call(kGet, QStringLiteral("/v1/test/empty"))), json::Json::object());
    // None of the answers above moved the clock.
    EXPECT_EQ(api->clockOffset(), 0);

    // A body nested too deep is no JSON: no data, or no error fields.
    const std::string deep = test::deepJson(100'000).toStdString();
    // Unlike the error below, a success with an unreadable body does not fail; it only carries no
    // data.
    standin.scriptFault("GET", "/v1/test/me", Fault::rawStatus(200, deep, "application/json"));
    EXPECT_EQ(test::await(api->call(kGet, kMe)), json::Json::object());
    standin.scriptFault(
        "GET", "/v1/test/me",
        Fault::rawStatus(400, R"({"error":{"code":40002,"details":)" + deep + "}}", "application/json"));
    // The body does name 40002, but it cannot be parsed as a whole, so the code falls back to the
    // one made from status 400.
    EXPECT_EQ(apiFailure(api->call(kGet, kMe))->code(), 40001);
}

TEST_F(ApiClientTest, ConditionalReadsAnswerWithTheirEntityTag) {
    signIn();
    const QString path = QStringLiteral("/v1/test/entity");
    const ConditionalData fresh = test::await(api->getIfChanged(path, std::nullopt));
    EXPECT_EQ(fresh.data, (json::Json{{"version", 2}}));
    EXPECT_EQ(fresh.etag, QStringLiteral("\"v2\""));
    // The tag goes back exactly as it was received, quotes included. An unchanged entity gives no
    // data, but the tag is still returned, so the caller can keep it for the next read.
    const ConditionalData same = test::await(api->getIfChanged(path, QStringLiteral("\"v2\"")));
    EXPECT_FALSE(same.data);
    EXPECT_EQ(same.etag, QStringLiteral("\"v2\""));

    // Conditional reads go through the same refresh and repetition as other calls.
    standin.scriptFault("GET", "/v1/test/entity", Fault::error(40101, "登录已过期"));
    EXPECT_TRUE(test::await(api->getIfChanged(path, std::nullopt)).data);
    EXPECT_EQ(standin.count("POST", "/v1/auth/refresh"), 1);
    // The first recorded request is the very first read: it carries the token but no signature.
    EXPECT_TRUE(standin.requests().front().headers.count("authorization"));
    EXPECT_FALSE(standin.requests().front().headers.count("x-signature"));
}

// A session is stored here as well in real use only by chance, so the endpoints report whether an
// Authorization header arrived instead of leaving it to be assumed.
TEST_F(ApiClientTest, SignInAndPublicRequestsCarryNoToken) {
    standin.addEndpoint({"POST", "/v1/test/sign-in", Access::Signed, [](RequestContext& c) {
                             return Reply::ok({{"authorized", c.hasHeader("Authorization")}});
                         }});
    const QString publicKey = test::await(deviceKey->publicKeySpkiBase64());
    // The signature can only be verified if the service knows the public key under the uid named
    // in the body. The lambda's return value is not used.
    standin.withState([&](standin::State& state) {
        state.signatures.registerDevice("uid-new", publicKey.toStdString());
        return 0;
    });
    // The uid comes from the body, not from a stored session, since signing in has to work before
    // there is one.
    const json::Json signedIn = test::await(api->selfSigned(
        QStringLiteral("/v1/test/sign-in"), json::Json{{"device_uid", "uid-new"}}, QStringLiteral("key-1")));
    EXPECT_EQ(signedIn["authorized"], false);
    // The body's device_uid must be a string; a number is refused as a mistake of the caller and
    // not reported as an API error.
    EXPECT_THROW(
        test::await(api->selfSigned(QStringLiteral("/v1/test/sign-in"), json::Json{{"device_uid", 7}})),
        std::invalid_argument);

    const json::Json latest = test::await(api->getPublic({{"platform", {"WINDOWS"}}}));
    EXPECT_EQ(latest["query"], (json::Json{{"platform", {"WINDOWS"}}}));
    EXPECT_EQ(latest["authorized"], false);
    const json::Json reset = test::await(api->postPublic(json::Json{{"address", "T1"}}));
    EXPECT_EQ(reset["received"], (json::Json{{"address", "T1"}}));
    // Public posts lack the signature as well as the token.
    EXPECT_EQ(reset["signed"], false);
}

TEST_F(ApiClientTest, TransportFailuresArePassedOnAsTheirOwnErrors) {
    signIn();
    standin.scriptFault("GET", "/v1/test/me", Fault::delayed(1500ms));
    ApiCallOptions quick;
    // Well below the 1500 ms delay, so the timeout ends the call and not the answer.
    quick.timeout = 300ms;
    EXPECT_EQ(transportFailure(api->call(kGet, kMe, quick)), TransportError::Kind::ReceiveTimeout);

    standin.scriptFault("GET", "/v1/test/me", Fault::dropped());
    EXPECT_EQ(transportFailure(api->call(kGet, kMe)), TransportError::Kind::Protocol);
    // The dropped connection must not spoil the client: the next call succeeds on the same object.
    EXPECT_NO_THROW(test::await(api->call(kGet, kMe)));

    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, which
        // leaves a port number with no listener behind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto refused = makeClient(QStringLiteral("https://api.zomel-standin.example:%1").arg(closedPort));
    EXPECT_EQ(transportFailure(refused->call(kGet, kMe)), TransportError::Kind::Refused);
    // The port is that of the running service, so only the name can be at fault. A failed lookup
    // is reported as Refused, just like a refused connection.
    auto unknown = makeClient(QStringLiteral("https://nowhere.zomel-standin.example:%1").arg(standin.port()));
    EXPECT_EQ(transportFailure(unknown->call(kGet, kMe)), TransportError::Kind::Refused);
}

TEST_F(ApiClientTest, AnAnswerWithoutFramingIsAProtocolError) {
    signIn();
    // Without a length or chunks, a reset or a cut TLS stream reads like the end.
    const QByteArray unframed[] = {
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"data\":{\"ok\":true}}",
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"data\":{\"ok\"",
        "HTTP/1.1 500 X\r\n\r\n",
    };
    // The first body is complete JSON and is still refused, because completeness cannot be proved
    // without framing. The 500 must also end as a transport error, not as an ApiException made
    // from its status.
    for (const QByteArray& bytes : unframed) {
        // The true in the reply closes the connection after the bytes, which is the only sign of
        // the end that the client gets.
        test::ScriptedHttpServer server([&](const auto&) -> std::optional<test::ScriptedHttpServer::Reply> {
            return test::ScriptedHttpServer::Reply{bytes, true};
        });
        auto client = rawClient(server);
        EXPECT_EQ(transportFailure(client->call(kGet, kMe)), TransportError::Kind::Protocol);
    }
}

TEST_F(ApiClientTest, OnlyUnsignedReadsGoAgainWhenAKeptConnectionWasClosed) {
    signIn();
    // Every connection is closed unanswered at its second request.
    test::ScriptedHttpServer server(
        [](const auto& request) -> std::optional<test::ScriptedHttpServer::Reply> {
            // Requests are counted from 1 on each connection, so a new connection gets one answer
            // and is closed on its next request.
            if (request.indexOnConnection == 2)
                return test::ScriptedHttpServer::Reply{"", true};
            return test::ScriptedHttpServer::json(R"({"data":{}})");
        });
    auto client = rawClient(server);
    test::await(client->call(kGet, kMe));
    EXPECT_NO_THROW(test::await(client->call(kGet, kMe)));
    // One request for the first call, then two for the second: the one that met the closed
    // connection and its repetition on a new one.
    EXPECT_EQ(server.requests().size(), 3u);

    ApiCallOptions signedCall;
    signedCall.sign = true;
    for (const QString& method : {kGet, QStringLiteral("PUT"), QStringLiteral("DELETE")}) {
        SCOPED_TRACE(method.toStdString());
        // Leaves a kept connection with exactly one answered request, whether or not this read had
        // to go again itself. The signed call that follows is therefore the second on it and meets
        // the closing.
        test::await(client->call(kGet, kMe));
        const auto sentBefore = server.requests().size();
        EXPECT_EQ(transportFailure(client->call(method, kMe, signedCall)), TransportError::Kind::Protocol);
        // One more request and no repetition. The client cannot tell whether the service acted on
        // the unanswered request, and the signed GET shows that the signature alone is enough to
        // rule out sending it again.
        EXPECT_EQ(server.requests().size(), sentBefore + 1);
    }
}

TEST_F(ApiClientTest, TlsVerifiesTheHostNameAgainstTheTrustedCa) {
    signIn();
    // Same server, another name: the certificate does not match it.
    resolver->table[QStringLiteral("other.zomel-standin.example")] = {QHostAddress(QHostAddress::LocalHost)};
    auto wrongName = makeClient(QStringLiteral("https://other.zomel-standin.example:%1").arg(standin.port()));
    EXPECT_EQ(transportFailure(wrongName->call(kGet, kMe)), TransportError::Kind::Tls);

    // The system's CAs do not know the stand-in's.
    QtSocketConnector untrusting(*resolver, systemClock());
    // This clock is never advanced, so the memory's lookup limit cannot run out and the failure
    // must come from the handshake.
    VirtualClock clock;
    ApiAddressMemory memory(*resolver, untrusting, clock);
    EXPECT_EQ(transportFailure(memory.connect(QUrl(QString::fromStdString(standin.baseUrl())), std::nullopt,
                                              std::nullopt, {})),
              TransportError::Kind::Tls);
    // Both handshakes fail before a request is written, so the token does not reach a server whose
    // identity was not proved.
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(ApiClientTest, RememberedAddressIsDialledWhenTheLookupHangsAndTlsStillChecksTheName) {
    VirtualClock clock;
    QtSocketConnector connector(*resolver, clock, trustStandin());
    ApiAddressMemory memory(*resolver, connector, clock);
    const QUrl url(QString::fromStdString(standin.baseUrl()));
    const QString host = url.host();
    // A real connect with a working lookup fills the memory that the second half depends on.
    ASSERT_TRUE(test::await(memory.connect(url, std::nullopt, std::nullopt, {})));
    EXPECT_EQ(memory.remembered(host), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});

    resolver->hanging = {host};
    auto task = memory.connect(url, std::nullopt, std::nullopt, {});
    // Passes the three-second limit of the lookup at once, which moves the connect on to the
    // remembered address.
    clock.advance(3s);
    const auto socket = test::await(std::move(task));
    // The memory hands out a plain QTcpSocket pointer; for an https URL without a proxy the object
    // behind it is a QSslSocket.
    auto* tls = qobject_cast<QSslSocket*>(socket.get());
    ASSERT_TRUE(tls);
    EXPECT_TRUE(tls->isEncrypted());
    EXPECT_EQ(tls->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    // The socket was connected by address, so the name to verify has to be set separately. Checked
    // against the bare address, the certificate would not prove the host.
    EXPECT_EQ(tls->peerVerifyName(), host);
    // The lookup is still pending, so it is released while the memory and the clock it was started
    // with exist.
    resolver->releaseHanging();
}

} // namespace
