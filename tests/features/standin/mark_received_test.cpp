// The dev run's "mark received" step as a developer types it: a POST without
// a body or any header but Host, over TLS to the running stand-in.
#include "tools/service-standin/commerce_endpoints.h"
#include "tools/service-standin/service_standin.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::standin;

namespace {

constexpr std::int64_t kStart = 1'800'000'000;

// The whole answer to `request`, the server closing the connection after it.
QByteArray exchange(const ServiceStandin& standin, const std::string& host, const QByteArray& request) {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(standin.caPem())));
    socket.setSslConfiguration(tls);
    socket.setPeerVerifyName(QString::fromStdString(host));
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(standin.port()));
    if (!socket.waitForEncrypted(60000))
        return {};
    socket.write(request);
    QByteArray answer;
    while (socket.waitForReadyRead(60000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

TEST(MarkReceived, ABarePostIsAnsweredAtOnce) {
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
    const QByteArray request = QByteArray::fromStdString("POST /dev/orders/" + orderNo +
                                                         "/received HTTP/1.1\r\nHost: " + options.host +
                                                         "\r\nConnection: close\r\n\r\n");
    // Marked once; the order then no longer waits for a payment.
    const std::pair<const char*, const char*> answers[] = {{"HTTP/1.1 204", ""},
                                                           {"HTTP/1.1 404", "\"code\":40401"}};
    for (const auto& [status, body] : answers) {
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
