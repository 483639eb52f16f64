/*
 * Drives HttpClient over real loopback sockets against a scripted server, while the time limits
 * run on a virtual clock that moves only when a test advances it. Socket events need the event
 * loop, so a test first waits until the server has the request and then moves the time.
 * LoopbackFactory does the dialling, counts it and can hang in place of a connect that never ends.
 * The server's counts of connections and requests then show whether a connection was reused and
 * whether a request went out twice.
 */
#include "core/async/virtual_clock.h"
#include "core/network/http/http_client.h"
#include "core/network/http/qt_socket_connector.h"
#include "core/network/http/transport_error.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/core/network/support/pump.h"
#include "tests/core/network/support/scripted_http_server.h"
#include "tests/support/await.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <poll.h>

using namespace zm;
using namespace std::chrono_literals;
using Kind = TransportError::Kind;
using Server = test::ScriptedHttpServer;

namespace {

// Dials loopback for every connection; can be told to hang until cancelled.
class LoopbackFactory final : public ConnectionFactory {
public:
    explicit LoopbackFactory(SocketConnector& connector)
        : m_connector(connector) {}

    bool hang = false;
    int calls = 0;
    bool sawCancel = false;
    // The client owns the sockets. A QPointer turns null when its socket is deleted, so a stale
    // entry can be noticed.
    std::vector<QPointer<QTcpSocket>> opened;

    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString>, std::optional<quint16>,
                                              Cancellation cancel) override {
        ++calls;
        if (hang) {
            // Only the cancellation sets this completion, so a hanging connect ends in no other
            // way.
            Completion<void> cancelled;
            // The registration is kept in a local so that it lives as long as the wait below.
            auto registration = cancel.onCancel([cancelled]() mutable { cancelled.setValue(); });
            co_await cancelled.wait();
            // Set after the wait resumes, which proves that the cancel reached this coroutine and
            // not just the caller of the request.
            sawCancel = true;
            throw TransportError(Kind::Cancelled, QStringLiteral("连接已取消"));
        }
        // Only the port of the URL counts; its host is replaced by loopback.
        auto socket =
            co_await m_connector.connectTcp(QStringLiteral("127.0.0.1"), quint16(url.port()), cancel);
        // Noted before the socket is handed over, as the factory has no access to it afterwards.
        opened.emplace_back(socket.get());
        co_return socket;
    }

private:
    SocketConnector& m_connector;
};

// Holds the clock and the factory that the clients of a test share, so factory.calls counts the
// dials of all of them and one advance() moves the time for all.
class HttpClientTest : public ::testing::Test {
protected:
    std::unique_ptr<HttpClient> client(quint16 port) {
        HttpClientOptions options;
        options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        options.defaultHeaders = {{"X-App-Version", "1.0.0+100"}, {"Accept-Language", "zh-CN"}};
        return std::make_unique<HttpClient>(options, factory, clock);
    }

    static HttpRequest get(QString path = QStringLiteral("/v1/ping")) {
        HttpRequest request;
        request.path = std::move(path);
        return request;
    }

    static HttpRequest put(qsizetype bodyBytes) {
        HttpRequest request = get(QStringLiteral("/upload"));
        request.method = "PUT";
        request.body = QByteArray(bodyBytes, 'x');
        return request;
    }

    // Errors of a finished request as their kind; nullopt when it succeeded.
    static std::optional<Kind> failure(Task<HttpResponse> task) {
        // Only a TransportError becomes a value. Any other exception passes through, so tests that
        // expect std::invalid_argument or an error of the sink use EXPECT_THROW instead.
        try {
            test::await(std::move(task));
        } catch (const TransportError& error) {
            return error.kind();
        }
        return std::nullopt;
    }

    // The request ends with a receive time-out once `limit` of virtual time passes, not before.
    void expectReceiveTimeOutIn(Task<HttpResponse>& task, Millis limit) {
        // With a limit of 15 s, the request must still run after 14,999 ms and be over one
        // millisecond later. The settle in between gives a time-out that fired too early the
        // chance to show.
        clock.advance(limit - 1ms);
        test::settle();
        EXPECT_FALSE(task.isReady());
        clock.advance(1ms);
        // There is no settle before this check: the task has to be finished by the time advance()
        // returns. On failure the assertion leaves only this helper, and the test goes on.
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(failure(std::move(task)), Kind::ReceiveTimeout);
    }

    // The members below are built from those above them, and the factory keeps a reference to the
    // connector, so their order must stay.
    VirtualClock clock;
    test::FixedResolver resolver;
    QtSocketConnector connector{resolver, clock};
    LoopbackFactory factory{connector};
};

TEST_F(HttpClientTest, SendsMergedHeadersEncodedQueryAndBodyLength) {
    Server server([](const Server::Request&) { return Server::json("{}"); });
    auto http = client(server.port());

    HttpRequest post = get(QStringLiteral("/v1/items"));
    post.method = "POST";
    post.query = {{"b", {"2", "1"}}, {"a", {"x y"}}, {"c", {}}, {"z", {"中"}}};
    post.headers = {{"accept-language", "en"}, {"Idempotency-Key", "k1"}};
    post.body = "{\"a\":1}";
    const auto response = test::await(http->send(post));
    EXPECT_EQ(response.status, 200);
    test::await(http->send(get()));

    ASSERT_EQ(server.requests().size(), 2u);
    const auto& sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    // The keys come out sorted, while the values of b keep their order, 2 before 1. The key c has
    // no values and disappears, a space turns into a plus sign, and 中 becomes its three UTF-8
    // bytes.
    EXPECT_EQ(sent.target, "/v1/items?a=x+y&b=2&b=1&z=%E4%B8%AD");
    EXPECT_EQ(sent.body, "{\"a\":1}");
    EXPECT_EQ(findHeader(sent.headers, "Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    EXPECT_EQ(findHeader(sent.headers, "X-App-Version"), QByteArray("1.0.0+100"));
    // The request's own header wins over the default although its name is written in another case.
    // The second request shows that the default itself did not change.
    EXPECT_EQ(findHeader(sent.headers, "Accept-Language"), QByteArray("en"));
    EXPECT_EQ(findHeader(sent.headers, "Content-Length"), QByteArray("7"));
    EXPECT_EQ(findHeader(server.requests()[1].headers, "Accept-Language"), QByteArray("zh-CN"));
    // A GET without a body sends no length at all, not a length of zero.
    EXPECT_FALSE(findHeader(server.requests()[1].headers, "Content-Length"));
}

TEST_F(HttpClientTest, ReturnsEveryStatusAndNeverFollowsRedirects) {
    Server server([](const Server::Request& request) -> std::optional<Server::Reply> {
        if (request.target == "/moved")
            return Server::Reply{
                "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/\r\nContent-Length: 0\r\n\r\n"};
        return Server::Reply{
            "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>"};
    });
    auto http = client(server.port());
    const auto moved = test::await(http->send(get(QStringLiteral("/moved"))));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("location"), QByteArray("http://elsewhere.example/"));
    const auto bad = test::await(http->send(get()));
    EXPECT_EQ(bad.status, 502);
    EXPECT_EQ(bad.body, "<html>");
    // One request for each send: neither the 302 nor the 502 leads to a second one.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpClientTest, KeepsAnIdleConnectionForThreeSeconds) {
    Server server([](const Server::Request&) { return Server::json("{\"ok\":true}"); });
    auto http = client(server.port());

    test::await(http->send(get()));
    test::await(http->send(get()));
    EXPECT_EQ(server.connections(), 1);
    // One millisecond short of the limit the connection is still kept, and the next request uses
    // it.
    clock.advance(2999ms);
    EXPECT_EQ(http->idleConnectionCount(), 1u);
    test::await(http->send(get()));
    EXPECT_EQ(server.connections(), 1);

    // At exactly 3000 ms the connection is gone before another request asks for it, so the next
    // send has to dial.
    clock.advance(3000ms);
    EXPECT_EQ(http->idleConnectionCount(), 0u);
    test::await(http->send(get()));
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(factory.calls, 2);
}

TEST_F(HttpClientTest, OpensANewConnectionAfterAnAnswerThatEndsTheOld) {
    // Three answers that rule out reuse: an explicit close, HTTP/1.0 without keep-alive, and bytes
    // beyond the announced length, which could otherwise be taken for the start of the next
    // answer.
    const QByteArray answers[] = {
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokSURPLUS",
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        Server server([&](const Server::Request&) { return Server::Reply{answer}; });
        auto http = client(server.port());
        EXPECT_EQ(test::await(http->send(get())).body, "ok");
        test::await(http->send(get()));
        EXPECT_EQ(server.connections(), 2);
    }
    // A body delimited by the end of the connection.
    Server closing([](const Server::Request&) {
        // The flag makes the server close after these bytes. With neither a length nor chunks,
        // that close is what completes the body.
        return Server::Reply{"HTTP/1.1 200 OK\r\n\r\nuntil close", true};
    });
    auto http = client(closing.port());
    EXPECT_EQ(test::await(http->send(get())).body, "until close");
    test::await(http->send(get()));
    EXPECT_EQ(closing.connections(), 2);
}

TEST_F(HttpClientTest, ReceiveTimeOutEndsTheConnectionAndCanBeSetPerRequest) {
    Server server([](const Server::Request& request) -> std::optional<Server::Reply> {
        if (request.target == "/slow")
            return std::nullopt;
        return Server::json("{}");
    });
    auto http = client(server.port());

    auto slow = http->send(get(QStringLiteral("/slow")));
    // Time may move only once the server has the request. Advancing earlier would use up other
    // limits, not the receive time-out.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 1; }));
    test::settle();
    // The default limit is 15 s, so the request is still open after 14,999 ms.
    clock.advance(14999ms);
    test::settle();
    EXPECT_FALSE(slow.isReady());
    clock.advance(1ms);
    EXPECT_EQ(failure(std::move(slow)), Kind::ReceiveTimeout);

    HttpRequest quick = get(QStringLiteral("/slow"));
    quick.receiveTimeout = 2s;
    auto task = http->send(quick);
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 2; }));
    test::settle();
    clock.advance(2s);
    EXPECT_EQ(failure(std::move(task)), Kind::ReceiveTimeout);

    test::await(http->send(get()));
    // Each time-out cost its connection, hence three. A late answer on a kept one could be taken
    // for the answer to the next request.
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(HttpClientTest, EachPieceOfAnAnswerMovesTheReceiveDeadlineOfAKeptConnection) {
    Server server([](const Server::Request& request) -> std::optional<Server::Reply> {
        if (request.target == "/pieces")
            return Server::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab"};
        return Server::json("{}");
    });
    auto http = client(server.port());
    // The second exchange of the connection: its deadline is the connection's, moved on.
    test::await(http->send(get()));
    clock.advance(1s);
    auto task = http->send(get(QStringLiteral("/pieces")));
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 2; }));
    test::settle();
    clock.advance(5s);
    // On the virtual clock "ab" came at 1 s and "cd" comes at 6 s, which moves the deadline from
    // 16 s to 21 s. Four of the six announced bytes have then arrived.
    server.writeToConnections("cd");
    test::settle();
    // 15 s after the last piece, not after the first; the remaining bytes never come.
    expectReceiveTimeOutIn(task, 15s);
    // Both requests used the same connection; otherwise the test would not have covered the
    // deadline of a kept one.
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(HttpClientTest, AShortReceiveTimeOutCountsFromTheEndOfALongUpload) {
    Server server([](const Server::Request&) { return std::nullopt; });
    auto http = client(server.port());
    HttpRequest upload = put(16 << 20);
    upload.receiveTimeout = 2s;
    auto task = http->send(upload);
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 1; }));
    test::settle();
    // Still open at 1999 ms and over at 2000 ms: this rules out a limit that ran down early as
    // well as the default of 15 s.
    expectReceiveTimeOutIn(task, 2s);
}

TEST_F(HttpClientTest, SendTimeOutWhenThePeerStopsReading) {
    Server server([](const Server::Request&) { return Server::json("{}"); });
    // As the server does not read, the 64 MiB body fills the socket buffers and the rest cannot
    // leave. The request never gets as far as waiting for an answer.
    server.readPaused = true;
    auto http = client(server.port());
    HttpRequest upload = put(64 << 20);
    upload.sendTimeout = 1s;
    auto task = http->send(upload);
    test::settle(300);
    clock.advance(1s);
    EXPECT_EQ(failure(std::move(task)), Kind::SendTimeout);
}

TEST_F(HttpClientTest, ConnectTimeOutCancelsTheFactory) {
    factory.hang = true;
    // Port 1 is not dialled, as the hanging factory opens no socket.
    auto http = client(1);
    auto task = http->send(get());
    // The default connect limit is 10 s, checked one millisecond before and at its end.
    clock.advance(9999ms);
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    EXPECT_EQ(failure(std::move(task)), Kind::ConnectTimeout);
    // The request may fail before the factory's coroutine has resumed, so the loop runs until the
    // cancel shows there.
    EXPECT_TRUE(test::pumpUntil([&] { return factory.sawCancel; }));
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportError) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of the
        // block, so a connection to that port is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto http = client(closedPort);
    EXPECT_EQ(failure(http->send(get())), Kind::Refused);
}

TEST_F(HttpClientTest, ResendsOnlyPlainReadsOnAKeptConnectionTheServerDropped) {
    // The server drops every connection, unanswered, at its second request.
    Server server([](const Server::Request& request) -> std::optional<Server::Reply> {
        // The index starts at 1 on each connection, so a request sent again on a new connection is
        // number 1 there and gets its answer.
        if (request.indexOnConnection == 2)
            return Server::Reply{"", true};
        return Server::json("{}");
    });
    auto http = client(server.port());
    test::await(http->send(get()));
    EXPECT_EQ(test::await(http->send(get())).status, 200);
    // The second GET was dropped on the first connection and sent again on a second one, which now
    // waits idle with one request behind it.
    EXPECT_EQ(server.connections(), 2);

    HttpRequest post = get();
    post.method = "POST";
    // The POST is number 2 on that connection and is dropped as well. It is not sent again, so no
    // third connection appears.
    EXPECT_EQ(failure(http->send(post)), Kind::Protocol);
    EXPECT_EQ(server.connections(), 2);

    // Writes and reads marked single-use reach the server once: a second
    // copy would repeat a signed nonce.
    HttpRequest once = get();
    once.mayResend = false;
    HttpRequest put = get();
    put.method = "PUT";
    HttpRequest remove = get();
    remove.method = "DELETE";
    for (const HttpRequest& request : {once, put, remove}) {
        SCOPED_TRACE(request.method.toStdString());
        const auto sentBefore = server.requests().size();
        // The pool is empty here, so this GET opens a connection and is number 1 on it, which
        // makes the request under test number 2 and gets it dropped. That is two requests a round;
        // a resend would make three.
        test::await(http->send(get()));
        EXPECT_EQ(failure(http->send(request)), Kind::Protocol);
        EXPECT_EQ(server.requests().size(), sentBefore + 2);
    }
}

TEST_F(HttpClientTest, ARequestNeverGoesOutOnAKeptConnectionTheServerAlreadyClosed) {
    // The server ends its idle connections; the next request starts before
    // the loop has seen the end, so only the system knows of it.
    Server server([](const Server::Request&) { return Server::json("{}"); });
    auto http = client(server.port());
    HttpRequest post = get();
    post.method = "POST";
    HttpRequest remove = get();
    remove.method = "DELETE";
    HttpRequest once = get();
    once.mayResend = false;
    // The connections the server should have seen. The GET of the first round opens number 1, and
    // the request under test opens one more in each round, which the next round's GET then reuses.
    int opened = 1;
    for (const HttpRequest& request : {post, remove, once, get()}) {
        SCOPED_TRACE(request.method.toStdString());
        test::await(http->send(get()));
        ASSERT_EQ(http->idleConnectionCount(), 1u);
        ASSERT_FALSE(factory.opened.empty());
        // The newest socket is the idle one, since the earlier ones were closed in their rounds.
        const QPointer<QTcpSocket> kept = factory.opened.back();
        ASSERT_TRUE(kept);
        server.closeConnections();
        // Waits for the end to reach this side's system, without running the loop.
        pollfd end{static_cast<int>(kept->socketDescriptor()), POLLIN, 0};
        // The end of the stream makes the socket readable, so poll() returns 1, or 0 after two
        // seconds of real time. As the loop does not run, Qt has not yet handled the close.
        ASSERT_EQ(::poll(&end, 1, 2000), 1);

        const auto sentBefore = server.requests().size();
        // Even a POST succeeds here. The closed connection is noticed before the request is
        // written to it, so sending it on a new connection is the first attempt and no resend.
        EXPECT_EQ(failure(http->send(request)), std::nullopt);
        // Sent once, on a new connection.
        EXPECT_EQ(server.requests().size(), sentBefore + 1);
        EXPECT_EQ(server.requests().back().indexOnConnection, 1);
        EXPECT_EQ(server.connections(), ++opened);
    }
}

TEST_F(HttpClientTest, CancellingOrDestroyingTheClientEndsARunningRequest) {
    Server server([](const Server::Request&) { return std::nullopt; });
    auto http = client(server.port());

    HttpRequest request = get();
    request.cancel = Cancellation();
    auto cancelled = http->send(request);
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 1; }));
    // The request was already handed to send(), yet its handle still reaches the running task.
    request.cancel->cancel();
    EXPECT_EQ(failure(std::move(cancelled)), Kind::Cancelled);

    auto orphaned = http->send(get());
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 2; }));
    // The task outlives its client. It has to end as Cancelled, or whoever awaits it would wait
    // forever.
    http.reset();
    EXPECT_EQ(failure(std::move(orphaned)), Kind::Cancelled);
}

TEST_F(HttpClientTest, RefusesRequestsThatCouldRewriteTheRequestLineOrHeaders) {
    Server server([](const Server::Request&) { return Server::json("{}"); });
    auto http = client(server.port());
    const auto withPath = [](QString path) { return get(std::move(path)); };
    const auto withHeader = [](QByteArray name, QByteArray value) {
        HttpRequest request = get();
        request.headers = {{std::move(name), std::move(value)}};
        return request;
    };
    const auto withQuery = [](QByteArray encoded) {
        HttpRequest request = get();
        request.encodedQuery = std::move(encoded);
        return request;
    };
    HttpRequest badMethod = get();
    badMethod.method = "GET /x";
    // Each entry breaks one rule. A path starts with a slash and has no raw space, question mark,
    // line break, non-ASCII character or broken percent escape. A header name has no space and a
    // value no line break, and Host and Content-Length are the client's to set. An encoded query
    // has no space, line break, hash sign or raw non-ASCII, and a method no space.
    const HttpRequest refused[] = {
        withPath(QStringLiteral("v1/me")),
        withPath(QStringLiteral("/v1/a b")),
        withPath(QStringLiteral("/v1/a?b=c")),
        withPath(QStringLiteral("/v1/a\r\nX-Evil: 1")),
        withPath(QStringLiteral("/v1/%zz")),
        withPath(QStringLiteral("/v1/订单")),
        withHeader("X-Note", "a\r\nX-Evil: 1"),
        withHeader("Bad Name", "1"),
        withHeader("Host", "elsewhere.example"),
        withHeader("Content-Length", "0"),
        withQuery("a=b c"),
        withQuery("a=b HTTP/1.1\r\nX-Evil: 1"),
        withQuery("a=b#frag"),
        withQuery("a=中"),
        badMethod,
    };
    for (const auto& request : refused)
        EXPECT_THROW(test::await(http->send(request)), std::invalid_argument);
    // The checks come before sending, so the server has not seen a single request.
    EXPECT_TRUE(server.requests().empty());
    // An escaped slash, a colon and an at sign are all valid in a path.
    EXPECT_EQ(test::await(http->send(withPath(QStringLiteral("/v1/orders/A%2FB:1@x")))).status, 200);
    EXPECT_EQ(test::await(http->send(withQuery("token&a=%2B+x"))).status, 200);
    // An encoded query goes out unchanged: the key without a value stays, and neither %2B nor the
    // plus sign is encoded again.
    EXPECT_EQ(server.requests().back().target, "/v1/ping?token&a=%2B+x");

    // A bad default header fails each request that would send it.
    HttpClientOptions options = http->options();
    options.defaultHeaders = {{"X-Note", "a\r\nX-Evil: 1"}};
    HttpClient badDefault(options, factory, clock);
    EXPECT_THROW(test::await(badDefault.send(get())), std::invalid_argument);
    // Only headers that would go out are checked. The request's x-note takes the place of the bad
    // default, so this one passes.
    const auto replaced = test::await(badDefault.send(withHeader("x-note", "fine")));
    EXPECT_EQ(findHeader(server.requests().back().headers, "X-Note"), QByteArray("fine"));
    EXPECT_EQ(replaced.status, 200);
}

TEST_F(HttpClientTest, ABodySinkStreamsPastTheBodyLimitAndKeepsTheConnection) {
    // The size has to match the Content-Length written in the answer below.
    const QByteArray large(100'000, 'x');
    Server server([&](const Server::Request&) {
        return Server::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + large};
    });
    HttpClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    options.limits.maxBodyBytes = 16;
    HttpClient http(options, factory, clock);
    int heads = 0;
    QByteArray streamed;
    HttpRequest request = get();
    request.sink = BodySink{[&](const HttpResponse& head) {
                                ++heads;
                                EXPECT_EQ(head.status, 200);
                                // Nothing has been streamed yet when the head arrives.
                                EXPECT_TRUE(streamed.isEmpty());
                            },
                            [&](QByteArrayView piece) { streamed += piece; }};
    const auto response = test::await(http.send(request));
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(streamed, large);
    EXPECT_TRUE(response.body.isEmpty());
    // The body was read to its end, so the connection returns to the pool despite its size.
    EXPECT_EQ(http.idleConnectionCount(), 1u);
    // Without a sink the limit holds.
    EXPECT_EQ(failure(http.send(get())), Kind::Protocol);
}

TEST_F(HttpClientTest, AnExceptionOfTheBodySinkEndsTheRequestAndDropsTheConnection) {
    Server server([](const Server::Request&) { return Server::json("{\"a\":1}"); });
    auto http = client(server.port());
    HttpRequest request = get();
    // The head callback is left empty, so a sink may take pieces only.
    request.sink = BodySink{{}, [](QByteArrayView) { throw std::runtime_error("disk full"); }};
    // The exception reaches the caller with its own type, not turned into a TransportError.
    EXPECT_THROW(test::await(http->send(request)), std::runtime_error);
    // The exchange was broken off in the middle of its answer, so its connection is not kept for
    // another request.
    EXPECT_EQ(http->idleConnectionCount(), 0u);
}

} // namespace
