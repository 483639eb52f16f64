/*
 * Checks how an API connection is made when the name lookup works, hangs, fails or answers with
 * nothing. A connect asks FixedResolver for the name, dials through RecordingConnector and leaves
 * the addresses of a working lookup in ApiAddressMemory, which later connects fall back to. No
 * network is touched: the connector only notes what it was asked to do, and time passes only
 * through the virtual clock. The usual order is to fill the memory with remember(), then break the
 * lookup, then connect again.
 */
#include "core/async/virtual_clock.h"
#include "core/network/address/api_address_memory.h"
#include "core/network/http/socket_connector.h"
#include "core/network/http/transport_error.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace std::chrono_literals;
using Kind = TransportError::Kind;

namespace {

const QHostAddress kV6(QStringLiteral("2001:db8::7"));
const QHostAddress kV4a(QStringLiteral("192.0.2.10"));
const QHostAddress kV4b(QStringLiteral("192.0.2.11"));

// Records what is dialled and which names TLS checks; sockets stay unconnected.
class RecordingConnector final : public SocketConnector {
public:
    QStringList dialled;
    QStringList tlsNames;
    QStringList refusing;
    bool failTls = false;

    // The target is noted before the refusal check, so refused attempts show up in dialled too. An
    // IPv6 host is joined without brackets, which gives 2001:db8::7:9443.
    Task<std::unique_ptr<QSslSocket>> connectTcp(QString host, quint16 port, Cancellation) override {
        dialled.append(QStringLiteral("%1:%2").arg(host).arg(port));
        if (refusing.contains(host))
            throw TransportError(Kind::Refused, QStringLiteral("refused"));
        co_return std::make_unique<QSslSocket>();
    }
    // The name is noted even when the handshake is told to fail, so a test can count the attempts.
    Task<void> startTls(QSslSocket&, QString peerName, Cancellation) override {
        tlsNames.append(peerName);
        if (failTls)
            throw TransportError(Kind::Tls, QStringLiteral("bad certificate"));
        co_return;
    }
};

class ApiAddressMemoryTest : public ::testing::Test {
protected:
    const QUrl api{QStringLiteral("https://api.example.com")};
    const QString host = QStringLiteral("api.example.com");

    // Starts a connect; the virtual clock decides when it ends.
    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, Cancellation cancel = {}) {
        return memory.connect(std::move(url), std::nullopt, std::nullopt, std::move(cancel));
    }
    // Runs the work that is already due on the virtual clock, then awaits the task. nullopt means
    // connected; an exception other than TransportError passes through to the test.
    std::optional<Kind> failure(Task<std::unique_ptr<QTcpSocket>> task) {
        clock.settle();
        try {
            test::await(std::move(task));
        } catch (const TransportError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
    // Fills the memory the way real use does, by one connect with a working lookup, then clears
    // the records so that a test sees only its own dials. The table entry stays, so a test that
    // wants the lookup to break must set hanging, failing or an empty answer.
    void remember(QList<QHostAddress> addresses) {
        resolver.table[host] = std::move(addresses);
        ASSERT_EQ(failure(connect(api)), std::nullopt);
        connector.dialled.clear();
        connector.tlsNames.clear();
        resolver.lookups.clear();
    }

    VirtualClock clock;
    test::FixedResolver resolver;
    RecordingConnector connector;
    // Built from the three members above, so it has to be declared after them.
    ApiAddressMemory memory{resolver, connector, clock};
};

TEST_F(ApiAddressMemoryTest, WorkingLookupIsRememberedAndTheConnectionMadeByName) {
    resolver.table[host] = {kV6, kV4a};
    EXPECT_EQ(failure(connect(QUrl(QStringLiteral("https://API.example.com:8443")))), std::nullopt);
    EXPECT_EQ(connector.dialled, QStringList{"api.example.com:8443"});
    EXPECT_EQ(connector.tlsNames, QStringList{host});
    EXPECT_EQ(memory.remembered(QStringLiteral("API.EXAMPLE.COM")), (QList<QHostAddress>{kV6, kV4a}));
}

TEST_F(ApiAddressMemoryTest, HangingLookupFallsBackToRememberedAddressesAfterThreeSeconds) {
    remember({kV6, kV4a, kV4b});
    connector.refusing = {kV4a.toString()};
    resolver.hanging = {host};

    auto task = connect(api);
    // One millisecond short of the limit nothing may be dialled yet; the next millisecond starts
    // the fallback.
    clock.advance(2999ms);
    EXPECT_TRUE(connector.dialled.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(failure(std::move(task)), std::nullopt);
    // IPv4 first, the refusing one skipped; TLS still checks the URL's host.
    EXPECT_EQ(connector.dialled, (QStringList{"192.0.2.10:443", "192.0.2.11:443"}));
    EXPECT_EQ(connector.tlsNames, QStringList{host});

    // The late answer is dropped: the memory keeps what it had.
    resolver.table[host] = {kV4b};
    resolver.releaseHanging();
    clock.settle();
    EXPECT_EQ(memory.remembered(host), (QList<QHostAddress>{kV6, kV4a, kV4b}));
}

TEST_F(ApiAddressMemoryTest, LookupErrorFallsBackAtOnceOnlyWithAMemory) {
    resolver.failing = {host};
    // With nothing remembered there is no address to try, so the lookup's own error reaches the
    // caller.
    EXPECT_EQ(failure(connect(api)), Kind::Refused);
    EXPECT_TRUE(connector.dialled.isEmpty());
    EXPECT_FALSE(memory.remembered(host));

    resolver.failing.clear();
    remember({kV4a});
    resolver.failing = {host};
    EXPECT_EQ(failure(connect(api)), std::nullopt);
    EXPECT_EQ(connector.dialled, QStringList{"192.0.2.10:443"});
}

TEST_F(ApiAddressMemoryTest, EmptyAnswerConnectsByNameAndKeepsTheMemory) {
    remember({kV4a});
    // An empty list is an answer, not an error: the connect goes by name, and the remembered
    // address is not overwritten with nothing.
    resolver.table[host] = {};
    EXPECT_EQ(failure(connect(api)), std::nullopt);
    EXPECT_EQ(connector.dialled, QStringList{"api.example.com:443"});
    EXPECT_EQ(memory.remembered(host), QList<QHostAddress>{kV4a});
}

TEST_F(ApiAddressMemoryTest, IpLiteralAndProxyBypassLookupAndMemory) {
    EXPECT_EQ(failure(connect(QUrl(QStringLiteral("https://[2001:db8::7]:9443")))), std::nullopt);
    EXPECT_EQ(connector.dialled, QStringList{"2001:db8::7:9443"});
    EXPECT_EQ(connector.tlsNames, QStringList{"2001:db8::7"});

    // The proxy is dialled by its own name and port. The API host is not looked up here, so
    // nothing is remembered for it.
    auto proxied = memory.connect(api, QStringLiteral("proxy.lan"), quint16(3128), {});
    EXPECT_EQ(failure(std::move(proxied)), std::nullopt);
    EXPECT_EQ(connector.dialled.last(), "proxy.lan:3128");
    EXPECT_EQ(connector.tlsNames.size(), 1); // no TLS to the proxy
    EXPECT_TRUE(resolver.lookups.isEmpty());
    EXPECT_FALSE(memory.remembered(host));
}

TEST_F(ApiAddressMemoryTest, FailuresOfTheRememberedAddresses) {
    remember({kV4a, kV4b});
    resolver.failing = {host};
    // All refuse: the last candidate's error is passed on.
    connector.refusing = {kV4a.toString(), kV4b.toString()};
    EXPECT_EQ(failure(connect(api)), Kind::Refused);
    EXPECT_EQ(connector.dialled.size(), 2);

    // A TLS failure is not retried on the next address.
    connector.dialled.clear();
    connector.refusing.clear();
    connector.failTls = true;
    // The memory still holds both addresses, yet only the first is dialled, because the failure
    // came after the TCP connection stood.
    EXPECT_EQ(failure(connect(api)), Kind::Tls);
    EXPECT_EQ(connector.dialled, QStringList{"192.0.2.10:443"});
}

TEST_F(ApiAddressMemoryTest, CancellingDuringTheLookupFailsWithConnectionCancelled) {
    resolver.hanging = {host};
    Cancellation cancel;
    auto task = connect(api, cancel);
    // The lookup hangs and the clock is not advanced, so the cancellation alone has to end the
    // wait.
    cancel.cancel();
    clock.settle();
    try {
        test::await(std::move(task));
        FAIL() << "connected after cancellation";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), Kind::Cancelled);
        EXPECT_EQ(error.message(), QStringLiteral("连接已取消"));
    }
    EXPECT_TRUE(connector.dialled.isEmpty());
}

TEST(ApiAddressMemoryOrder, PutsIpv4FirstAndKeepsEachFamilysOrder) {
    // The input order is deliberately not sorted: .11 stays before .10 and 2001:db8::7 before ::1,
    // so sorting by value would fail here.
    EXPECT_EQ(ApiAddressMemory::fallbackOrder({kV6, kV4b, QHostAddress(QStringLiteral("::1")), kV4a}),
              (QList<QHostAddress>{kV4b, kV4a, kV6, QHostAddress(QStringLiteral("::1"))}));
}

} // namespace
