// The tunnel check against real TLS servers on loopback, with time on the
// virtual clock: the bound local address, the exact request, the status line
// and the time limits of each step.

#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "platform/vpn/os/tunnel_check.h"
#include "tests/platform/vpn/os/test_certificate.h"
#include "tests/support/process/eventually.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zm;
using namespace zm::vpn;
using zm::test::eventually;
using namespace std::chrono_literals;

namespace {

class MapResolver final : public NameResolver {
public:
    std::map<QString, QList<QHostAddress>> hosts;
    Task<QList<QHostAddress>> lookup(QString host) override {
        const auto found = hosts.find(host);
        if (found == hosts.end())
            throw LookupError("host not found");
        // A copy: QCoro's co_return of a non-const lvalue moves from it.
        QList<QHostAddress> addresses = found->second;
        co_return addresses;
    }
};

// Accepts connections and, unless silent, serves TLS: reads one request and
// answers with `answer` (unless it is empty), then closes.
class TestServer final : public QTcpServer {
public:
    enum class Mode { silent, tls };

    // Listens with no port given, so the system picks a free one and two servers can run in one
    // test; endpoint() reads it back with serverPort(). Only the IPv4 loopback is bound, so
    // nothing here answers on ::1.
    TestServer(Mode mode, const test::TestCertificate& certificate, QByteArray answer = {})
        : m_mode(mode)
        , m_certificate(certificate)
        , m_answer(std::move(answer)) {
        listen(QHostAddress::LocalHost);
    }

    // The remote address of each accepted connection, in order. For the check it is the local
    // address it bound, which is how the tests see 127.0.0.2.
    QStringList peers;
    QByteArray received; // plain bytes (silent) or the decrypted request (tls)

protected:
    void incomingConnection(qintptr descriptor) override {
        if (m_mode == Mode::silent) {
            auto* socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            peers.push_back(socket->peerAddress().toString());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received += socket->readAll(); });
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        peers.push_back(socket->peerAddress().toString());
        socket->setLocalCertificate(m_certificate.certificate);
        socket->setPrivateKey(m_certificate.key);
        // A request may arrive in several pieces, so the answer waits for the blank line that ends
        // the headers. disconnectFromHost() closes only after the written bytes are sent, which
        // lets the 9000-byte body through.
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            received += socket->readAll();
            if (received.contains("\r\n\r\n") && !m_answer.isEmpty()) {
                socket->write(m_answer);
                socket->disconnectFromHost();
            }
        });
        socket->startServerEncryption();
    }

private:
    Mode m_mode;
    test::TestCertificate m_certificate;
    QByteArray m_answer;
};

// m_check is declared last, so it is destroyed first, while the clock and the resolver it was
// built with still exist.
struct TunnelCheckTest : ::testing::Test {
    VirtualClock clock;
    MapResolver resolver;
    test::TestCertificate certificate = test::makeTestCertificate("check.test");
    std::optional<bool> result;

    void SetUp() override {
        resolver.hosts["check.test"] = {QHostAddress("::1"), QHostAddress::LocalHost};
        resolver.hosts["other.test"] = {QHostAddress::LocalHost};
    }

    QString endpoint(const TestServer& server, const QString& host = "check.test") const {
        return QString("https://%1:%2/generate_204").arg(host).arg(server.serverPort());
    }

    // Starts one check from 127.0.0.2, trusting only the test certificate.
    void start(QStringList endpoints) {
        TunnelCheckSettings settings{std::move(endpoints), QHostAddress("127.0.0.2"),
                                     QList{certificate.certificate}};
        m_check = std::make_unique<HttpsTunnelCheck>(clock, resolver, std::move(settings));
        // The coroutine may outlive this full expression, and with it the temporary lambda, so the
        // check and the result are passed as parameters, which the coroutine frame keeps, and not
        // captured.
        startDetached([](HttpsTunnelCheck& check, std::optional<bool>& out) -> Task<void> {
            out = co_await check.probe();
        }(*m_check, result));
    }

    bool finished() {
        return eventually([&] { return result.has_value(); });
    }

private:
    std::unique_ptr<HttpsTunnelCheck> m_check;
};

} // namespace

TEST_F(TunnelCheckTest, FirstEndpointStallingAtTlsFallsBackToTheSecond) {
    TestServer stalling(TestServer::Mode::silent, certificate);
    TestServer answering(TestServer::Mode::tls, certificate,
                         "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    start({endpoint(stalling), endpoint(answering)});

    // The client hello reached the silent server; nothing more happens
    // until the TLS limit passes.
    ASSERT_TRUE(eventually([&] { return !stalling.received.isEmpty(); }));
    // 9999 ms and then 1 ms reach exactly 10 s. Processing events in between gives a fallback that
    // came too early the chance to show up in `peers`.
    clock.advance(9999ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answering.peers.isEmpty());
    clock.advance(1ms);

    ASSERT_TRUE(finished());
    EXPECT_TRUE(*result);
    EXPECT_EQ(stalling.peers, QStringList{"127.0.0.2"});
    EXPECT_EQ(answering.peers, QStringList{"127.0.0.2"});
    EXPECT_EQ(answering.received, "GET /generate_204 HTTP/1.1\r\nHost: check.test\r\nConnection: close\r\n"
                                  "User-Agent: ZomelVPN\r\n\r\n");
}

// Acceptance rests on the status alone: 200 passes over HTTP/1.0 and with a 9000-byte body, a
// portal's 302 does not. 2040 guards against matching 204 as a mere prefix.
TEST_F(TunnelCheckTest, AnswersDecideByTheirStatusLine) {
    const std::vector<std::pair<QByteArray, bool>> cases{
        {"HTTP/1.0 200 OK\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + QByteArray(9000, 'x'), true},
        {"HTTP/1.1 2040 Odd\r\n\r\n", false},
        {"HTTP/1.1 302 Found\r\nLocation: http://portal/\r\n\r\n", false},
    };
    for (const auto& [answer, accepted] : cases) {
        SCOPED_TRACE(answer.left(20).toStdString());
        TestServer server(TestServer::Mode::tls, certificate, answer);
        // Without the reset finished() would return at once with the previous case's verdict.
        result.reset();
        start({endpoint(server)});
        ASSERT_TRUE(finished());
        EXPECT_EQ(*result, accepted);
    }
}

TEST_F(TunnelCheckTest, CertificateMustMatchTheHost) {
    TestServer server(TestServer::Mode::tls, certificate, "HTTP/1.1 204 No Content\r\n\r\n");
    // Two different failures in a row: other.test resolves to the server, but the certificate was
    // made for check.test; unknown.test is not in the table, so its lookup throws. The probe must
    // turn both into false.
    start({endpoint(server, "other.test"), endpoint(server, "unknown.test")});
    ASSERT_TRUE(finished());
    EXPECT_FALSE(*result);
    EXPECT_TRUE(server.received.isEmpty()); // no request went out unverified
}

TEST_F(TunnelCheckTest, SilenceAfterTheRequestEndsTheAttempt) {
    // With no answer given the server finishes TLS and reads the request, but writes nothing and
    // leaves the connection open.
    TestServer mute(TestServer::Mode::tls, certificate);
    start({endpoint(mute)});
    ASSERT_TRUE(eventually([&] { return mute.received.contains("\r\n\r\n"); }));
    clock.advance(10s);
    ASSERT_TRUE(finished());
    EXPECT_FALSE(*result);
}
