/*
 * Drives the connection API against a fake that records each request and plays back queued answers
 * and errors, with a virtual clock instead of real time. A test queues what the service will say,
 * awaits the call, then looks at the recorded requests and the parsed result. Queued items are
 * used up in order, so an error followed by an answer plays a failed first try and a good second
 * one. The answer builders write their expiry times with the fake's clock offset, which therefore
 * has to be set before an answer is built.
 */
#include "core/async/virtual_clock.h"
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/connection/data/connection_api.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <string>

using namespace zm;
using namespace zm::connection;
using json::Json;
using test::await;

namespace {

const QString kDeviceKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
const QString kServerKey = QStringLiteral("ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=");
const QString kIssuedKey = QStringLiteral("ycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+g=");

struct ConnectionApiTest : ::testing::Test {
    test::FakeApi fake;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Built from the fake and the clock, so it has to stay declared after both: members are
    // initialised in the order of declaration.
    ConnectionApi api{fake.source(), clock};
    Session session{QStringLiteral("A1234567"), QStringLiteral("dev_01-x"), QStringLiteral("at"),
                    QStringLiteral("rt"), QString()};

    // Gives a moment as the service's clock would show it. With an offset of 90, serviceTime(300)
    // lies 390 seconds ahead of the virtual clock, and the client has to take the 90 off again.
    std::string serviceTime(qint64 seconds) const {
        return clock->utcNow().addSecs(fake.offset + seconds).toString(Qt::ISODate).toStdString();
    }
    Json ownProfile(const std::string& nodeId) const {
        return {{"expires_at", serviceTime(300)},
                {"profiles",
                 Json::array({{{"node_id", nodeId},
                               {"outbounds", Json::array({{{"protocol", "WIREGUARD"},
                                                           {"endpoint", "vpn.example.com:51820"},
                                                           {"server_public_key", kServerKey.toStdString()},
                                                           {"address", "10.8.0.2/32"},
                                                           {"dns", Json::array({"1.1.1.1"})},
                                                           {"mtu", 1420}}})}}})},
                {"unavailable", Json::array()}};
    }
    // The server id is the line id without its first letter, so "w17" gives "17". The line id must
    // not be empty, or substr would throw.
    Json issued(const std::string& lineId) const {
        return {{"line_id", lineId},
                {"server_id", lineId.substr(1)},
                {"expires_at", serviceTime(120)},
                {"endpoint", "[2001:db8::1]:443"},
                {"server_public_key", kServerKey.toStdString()},
                {"address", "172.16.5.9/32"},
                {"dns", Json::array({"9.9.9.9"})},
                {"mtu", 1280},
                {"interface_private_key", kIssuedKey.toStdString()}};
    }
    // Always answers for e42, so a request for another egress gets an answer that does not match
    // it.
    Json egressAnswer() const {
        return {{"egress_id", "e42"},
                {"protocol", "VLESS"},
                {"supports_udp", true},
                {"core", "xray"},
                {"core_version", "1.8"},
                {"expires_at", serviceTime(3600)},
                {"config", Json{{"outbounds", Json::array({{{"protocol", "vless"}, {"tag", "proxy"}}})},
                                {"inbounds", Json::array({{{"protocol", "tun"}}})}}},
                {"notice", "香港 · 高速"}};
    }

    // Runs the task and returns the text of its FormatError, or "<sent>" if it finished normally.
    // Other exceptions pass through, so a test that expects a refusal by format cannot mistake a
    // transport error for one.
    template <typename T> QString formatMessage(Task<T> task) {
        try {
            await(std::move(task));
        } catch (const FormatError& e) {
            return e.message();
        }
        return QStringLiteral("<sent>");
    }
};

} // namespace

TEST_F(ConnectionApiTest, EveryOperationSendsItsSignedRequestForTheSession) {
    // Not zero, so that the expiry checks at the end would fail if the offset were ignored. It
    // must come before the answers are built.
    fake.offset = 90;
    await(api.uploadPublicKey(session, kDeviceKey));
    fake.answer(ownProfile("42"));
    const auto own = await(api.profile(session, QStringLiteral("42"), kDeviceKey));
    fake.answer(issued("w17"));
    const auto leased = await(api.quentavpnProfile(session, QStringLiteral("w17")));
    await(api.releaseQuentaVPN(session));
    fake.answer(egressAnswer());
    const auto egress = await(api.egressProfile(session, QStringLiteral("e42")));
    await(api.reportTunnelDiagnostic(session, QStringLiteral("HANDSHAKE_TIMEOUT"), QStringLiteral("无握手"),
                                     QStringLiteral("RUNNING"), QStringLiteral("log"),
                                     QStringLiteral("handshake")));

    struct Expected {
        const char* method;
        const char* path;
        const char* body;
        // Empty means that the call sets no limit of its own. Only the lease and the diagnostic
        // report do.
        std::optional<Millis> timeout;
    };
    const std::vector<Expected> expected{
        {"PUT", "/v1/devices/current/wg-key",
         R"({"wg_pubkey":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="})", std::nullopt},
        {"POST", "/v1/connect/profiles", R"({"node_ids":["42"],"protocols":["WIREGUARD"]})", std::nullopt},
        {"POST", "/v1/connect/quentavpn", R"({"line_id":"w17"})", Millis(45'000)},
        {"POST", "/v1/connect/quentavpn/release", "{}", std::nullopt},
        {"POST", "/v1/connect/egress", R"({"egress_id":"e42"})", std::nullopt},
        {"POST", "/v1/connect/diagnostics",
         R"({"stage":"handshake","error_code":"HANDSHAKE_TIMEOUT","error_text":"无握手","service_state":"RUNNING","log_summary":"log"})",
         Millis(8'000)},
    };
    // Stops the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(fake.requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = fake.requests[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.method, e.method) << e.path;
        EXPECT_EQ(r.path, e.path);
        ASSERT_TRUE(r.options.json) << e.path;
        // Compares the serialised text, so the order of the fields counts too: the stage is the
        // last argument of the report but the first field of its body.
        EXPECT_EQ(json::dump(*r.options.json), QByteArray(e.body)) << e.path;
        EXPECT_TRUE(r.options.sign) << e.path;
        EXPECT_EQ(r.options.expectedSession, session) << e.path;
        EXPECT_EQ(r.options.timeout, e.timeout) << e.path;
        // Only the key upload, the first request, carries an idempotency key.
        EXPECT_EQ(r.options.idempotencyKey.has_value(), i == 0) << e.path;
    }
    // A literal pins the derivation itself. Comparing two freshly derived keys would still pass if
    // the way of deriving them changed.
    EXPECT_EQ(fake.requests[0].options.idempotencyKey,
              QStringLiteral("6f99a05e-9686-5a26-9573-66bbddfd3e61"));

    EXPECT_EQ(own->serverId(), "42");
    EXPECT_EQ(own->identity(), "A1234567:dev_01-x");
    // For an own node the device holds the private key, so the profile brings none. A leased line
    // comes with one issued by the service.
    EXPECT_FALSE(own->issuedPrivateKey());
    EXPECT_EQ(leased->issuedPrivateKey(), kIssuedKey);
    EXPECT_EQ(egress->notice(), "香港 · 高速");
    // The service's times are moved onto the local clock with the client's offset.
    EXPECT_EQ(clock->utcNow().secsTo(own->expiresAt()), 300);
    EXPECT_EQ(clock->utcNow().secsTo(leased->expiresAt()), 120);
}

TEST_F(ConnectionApiTest, UploadKeyIsTheSameForTheSameDeviceAndKeyOnly) {
    const QString identity = vpnIdentity(session);
    EXPECT_EQ(identity, "A1234567:dev_01-x");
    // The upload key depends on its two inputs alone: the same pair gives the same key again, and
    // a change of either the public key or the identity gives another.
    const QString first = wireGuardKeyUploadKey(identity, kDeviceKey);
    EXPECT_EQ(first, wireGuardKeyUploadKey(identity, kDeviceKey));
    EXPECT_NE(first, wireGuardKeyUploadKey(identity, kServerKey));
    EXPECT_NE(first, wireGuardKeyUploadKey(QStringLiteral("A1234567:dev_02"), kDeviceKey));
}

TEST_F(ConnectionApiTest, LocalChecksSendNothing) {
    Session noDevice = session;
    noDevice.deviceId.clear();
    Session spaced = session;
    spaced.accountNo = QStringLiteral("A1 2");
    struct Case {
        const char* what;
        std::function<Task<void>()> run;
        QString message;
    };
    // Turns a task with a result into one without, so that calls of different result types fit the
    // one function type in the table. The task is a by-value parameter and so lives as long as the
    // coroutine that awaits it.
    const auto drop = [](auto task) -> Task<void> { co_await std::move(task); };
    const std::vector<Case> cases{
        {"empty device id", [&] { return api.uploadPublicKey(noDevice, kDeviceKey); }, "VPN 设备公钥无效"},
        {"blank in the account", [&] { return api.uploadPublicKey(spaced, kDeviceKey); }, "VPN 设备公钥无效"},
        {"short key", [&] { return api.uploadPublicKey(session, kDeviceKey.chopped(1)); },
         "VPN 设备公钥无效"},
        {"all-zero key",
         [&] {
             return api.uploadPublicKey(session,
                                        QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
         },
         "VPN 设备公钥无效"},
        {"w0", [&] { return drop(api.quentavpnProfile(session, QStringLiteral("w0"))); }, "线路编号无效"},
        {"w01", [&] { return drop(api.quentavpnProfile(session, QStringLiteral("w01"))); }, "线路编号无效"},
        {"w1 and a line feed", [&] { return drop(api.quentavpnProfile(session, QStringLiteral("w1\n"))); },
         "线路编号无效"},
        {"17", [&] { return drop(api.quentavpnProfile(session, QStringLiteral("17"))); }, "线路编号无效"},
        {"e0", [&] { return drop(api.egressProfile(session, QStringLiteral("e0"))); }, "出口编号无效"},
        {"e1/../x", [&] { return drop(api.egressProfile(session, QStringLiteral("e1/../x"))); },
         "出口编号无效"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage(c.run()), c.message) << c.what;
        // The right message alone would not show that the check ran before sending; the empty
        // request list does.
        EXPECT_TRUE(fake.requests.empty()) << c.what;
        // Keeps a row that did send something from failing the rows after it.
        fake.requests.clear();
    }

    // A zero is refused only in the first place of the number, so w10 is a good line id.
    fake.answer(issued("w10"));
    EXPECT_EQ(await(api.quentavpnProfile(session, QStringLiteral("w10")))->serverId(), "10");
    EXPECT_EQ(fake.requests.size(), 1u);
}

TEST_F(ConnectionApiTest, LeaseRepeatsOnlyOneTransportTimeout) {
    using Kind = TransportError::Kind;
    const auto lease = [&] { return await(api.quentavpnProfile(session, QStringLiteral("w17"))); };
    // Returns the number of requests since the last count and starts again at zero, so each step
    // below is counted by itself.
    const auto leases = [&] {
        const auto n = fake.requests.size();
        fake.requests.clear();
        return n;
    };

    // Each kind of time-out earns one repeat, which takes the queued answer: two requests and a
    // normal result.
    for (Kind kind : {Kind::ConnectTimeout, Kind::SendTimeout, Kind::ReceiveTimeout}) {
        fake.raise(TransportError(kind, QStringLiteral("slow")));
        fake.answer(issued("w17"));
        EXPECT_EQ(lease()->serverId(), "17");
        EXPECT_EQ(leases(), 2u);
    }

    // The two errors differ in kind to show which one comes out: the second, raised by the repeat.
    // There is no third request.
    fake.raise(TransportError(Kind::ReceiveTimeout, QStringLiteral("slow")));
    fake.raise(TransportError(Kind::ConnectTimeout, QStringLiteral("slower")));
    try {
        lease();
        ADD_FAILURE() << "a second time-out was not raised";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), Kind::ConnectTimeout);
    }
    EXPECT_EQ(leases(), 2u);

    // The service did answer here, so there is nothing to repeat, and one request is all.
    fake.raise(ApiException(50304, QStringLiteral("地址池已满")));
    EXPECT_THROW(lease(), ApiException);
    EXPECT_EQ(leases(), 1u);

    // A refused connection is a transport error too, but no time-out, so it is raised at once.
    fake.raise(TransportError(Kind::Refused, QStringLiteral("refused")));
    EXPECT_THROW(lease(), TransportError);
    EXPECT_EQ(leases(), 1u);

    // An invalid answer after a repeat is the parser's refusal, not another try.
    fake.raise(TransportError(Kind::ReceiveTimeout, QStringLiteral("slow")));
    // The repeat for w17 is answered with w18. The count stays at two, as the mismatch is found
    // while parsing, after the repeating is over.
    fake.answer(issued("w18"));
    EXPECT_EQ(formatMessage(api.quentavpnProfile(session, QStringLiteral("w17"))), "WireGuard 连接资料无效");
    EXPECT_EQ(leases(), 2u);
}

TEST_F(ConnectionApiTest, OtherCallsAreNotRepeatedAndAnswersAreChecked) {
    fake.raise(TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("slow")));
    EXPECT_THROW(await(api.profile(session, QStringLiteral("42"), kDeviceKey)), TransportError);
    fake.raise(TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("slow")));
    EXPECT_THROW(await(api.reportTunnelDiagnostic(session, "", "", "", "", "connect")), TransportError);
    // Two failed calls and two requests, so neither was repeated.
    EXPECT_EQ(fake.requests.size(), 2u);

    fake.answer(ownProfile("43")); // a profile of another node
    EXPECT_EQ(formatMessage(api.profile(session, QStringLiteral("42"), kDeviceKey)),
              "WireGuard 连接资料无效");
    fake.answer(egressAnswer());
    EXPECT_EQ(formatMessage(api.egressProfile(session, QStringLiteral("e43"))), "出口连接资料无效");
}
