// The dev run's "mark received" steps as a developer types them: a POST without
// a body or any header but Host, over TLS to the running stand-in.
#include "tools/service-standin/auth_endpoints.h"
#include "tools/service-standin/commerce_endpoints.h"
#include "tools/service-standin/service_standin.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::standin;

namespace {

// The book's clock stands still at this second, so no time passes in it between the quote, the
// order and the mark.
constexpr std::int64_t kStart = 1'800'000'000;

// The whole answer to `request`, the server closing the connection after it.
QByteArray exchange(const ServiceStandin& standin, const std::string& host, const QByteArray& request) {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(standin.caPem())));
    socket.setSslConfiguration(tls);
    socket.setPeerVerifyName(QString::fromStdString(host));
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(standin.port()));
    // A failed handshake gives an empty answer, which then fails the callers' status checks.
    if (!socket.waitForEncrypted(60000))
        return {};
    socket.write(request);
    QByteArray answer;
    // The wait returns false once the server closes the connection, which ends the loop. A request
    // without "Connection: close" could hold it here for the full 60 seconds.
    while (socket.waitForReadyRead(60000))
        answer += socket.readAll();
    // Picks up bytes that arrived together with the close, after the last successful wait.
    return answer + socket.readAll();
}

TEST(MarkReceived, ABarePostIsAnsweredAtOnce) {
    // Quote and order go straight to the book through handle; only the mark travels over TLS. The
    // endpoint gets the same book, so it finds this order.
    auto book = std::make_shared<CommerceBook>([] { return kStart; });
    ApiRequest quote{"POST", "/v1/plans/quote", {}, Json{{"plan_code", "month"}}, "100001", "dev-1", {}, {}};
    const auto quoted = book->handle(quote);
    ASSERT_TRUE(quoted && quoted->status == 200);
    ApiRequest create{
        "POST",
        "/v1/orders",
        {},
        Json{{"order_type", "PLAN"}, {"quote_id", quoted->data.at("quote_id")}, {"pay_method", "USDT_TRC20"}},
        "100001",
        "dev-1",
        std::string("k1"),
        {}};
    const auto created = book->handle(create);
    ASSERT_TRUE(created && created->status == 200);
    const std::string orderNo = created->data.at("order_no").get<std::string>();

    const ServiceStandin::Options options;
    ServiceStandin standin(options);
    standin.addEndpoint(markReceivedEndpoint(book));
    standin.start();
    // With no Content-Length and no body, the blank line alone ends the request, and the server
    // must not wait for more.
    const QByteArray request = QByteArray::fromStdString("POST /dev/orders/" + orderNo +
                                                         "/received HTTP/1.1\r\nHost: " + options.host +
                                                         "\r\nConnection: close\r\n\r\n");
    // Marked once; the order then no longer waits for a payment.
    const std::pair<const char*, const char*> answers[] = {{"HTTP/1.1 204", ""},
                                                           {"HTTP/1.1 404", "\"code\":40401"}};
    // The same bytes are sent twice, each time on a new connection: the first pass expects 204,
    // the second 404.
    for (const auto& [status, body] : answers) {
        // Restarted for each request, and it covers the TLS handshake as well as the answer.
        QElapsedTimer took;
        took.start();
        const QByteArray answer = exchange(standin, options.host, request);
        EXPECT_TRUE(answer.startsWith(status)) << answer.toStdString();
        EXPECT_TRUE(answer.contains(body)) << answer.toStdString();
        // Not after the server's read time-out.
        EXPECT_LT(took.elapsed(), 4000);
    }
    EXPECT_EQ(standin.withState([&](State&) {
        ApiRequest read{"GET", "/v1/orders/" + orderNo, {}, nullptr, "100001", "dev-1", {}, {}};
        return book->handle(read)->data.value("status", std::string());
    }),
              "CONFIRMING");
    standin.stop();
}

} // namespace

namespace {

// The password reset's step: typed with the registered address, it marks
// that address's waiting resets seen, and no other's.
TEST(MarkReceived, AResetIsSeenForTheAddressTypedAndOnlyOnce) {
    const std::string mine = "TXYZopqr123456789abcdefghijkmLMNPQ";
    const std::string other = "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE";
    auto auth = std::make_shared<AuthBook>();
    std::vector<std::string> notes;
    auth->note = [&notes](const std::string& line) { notes.push_back(line); };
    auth->accounts.push_back({"A100001", mine, "password-1", "secret-1", {}, 3});
    auth->accounts.push_back({"A100002", other, "password-2", "secret-2", {}, 3});
    const ServiceStandin::Options options;
    ServiceStandin standin(options);
    standin.addEndpoints(authEndpoints(auth));
    standin.addEndpoint(markResetReceivedEndpoint(auth));
    standin.start();
    auto post = [&](const std::string& path, const std::string& body) {
        std::string request =
            "POST " + path + " HTTP/1.1\r\nHost: " + options.host + "\r\nConnection: close\r\n";
        // An empty body adds neither header, which makes the mark the same bare POST as in the
        // test above; the reset start sends JSON with its length.
        if (!body.empty())
            request +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        return exchange(standin, options.host, QByteArray::fromStdString(request + "\r\n" + body));
    };
    // Both addresses get a waiting reset, so marking one can be told apart from marking all. Their
    // order here fixes the order of the notes and challenges checked below.
    for (const auto& address : {mine, other})
        ASSERT_TRUE(post("/v1/auth/password-reset/start", "{\"address\":\"" + address + "\"}")
                        .startsWith("HTTP/1.1 200"));
    ASSERT_EQ(notes.size(), 2u);
    // The note spells out the path to post to, with the address in it.
    EXPECT_NE(notes[0].find("/dev/password-resets/" + mine + "/received"), std::string::npos) << notes[0];

    const std::pair<const char*, const char*> answers[] = {{"HTTP/1.1 204", ""},
                                                           {"HTTP/1.1 404", "\"code\":40401"}};
    for (const auto& [status, body] : answers) {
        const QByteArray answer = post("/dev/password-resets/" + mine + "/received", "");
        EXPECT_TRUE(answer.startsWith(status)) << answer.toStdString();
        EXPECT_TRUE(answer.contains(body)) << answer.toStdString();
    }
    // Copies plain pairs out of the shared state, so the comparison below needs no further access
    // to the book.
    const auto paid = standin.withState([&](State&) {
        std::vector<std::pair<std::string, bool>> seen;
        for (const auto& challenge : auth->challenges)
            seen.emplace_back(challenge.address, challenge.paid);
        return seen;
    });
    EXPECT_EQ(paid, (std::vector<std::pair<std::string, bool>>{{mine, true}, {other, false}}));
    standin.stop();
}

} // namespace
