// The catalogue and the connect API against the service stand-in over TLS,
// with the app's API client signing real requests.
#include "core/network/api/api_exception.h"
#include "features/connection/data/connection_api.h"
#include "features/nodes/data/nodes_providers.h"
#include "platform/vpn/xray_config/xray_config_check.h"
#include "tests/features/support/standin_session.h"
#include "tools/service-standin/line_endpoints.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::connection;
using test::await;

namespace {

const QString kWireGuardKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");

struct ConnectEndToEnd : test::StandinSession {
    std::shared_ptr<standin::LineBook> book =
        std::make_shared<standin::LineBook>(standin::devLineBook("127.0.0.1", 443));

    void SetUp() override { startWith(standin::lineEndpoints(book)); }

    // Fetches the catalogue and keeps only the ids. An error of the fetch goes on to the caller,
    // which the tests below rely on.
    std::vector<QString> catalogueIds() {
        std::vector<QString> ids;
        for (const auto& line : fetch(nodes::nodesProvider))
            ids.push_back(line.id);
        return ids;
    }
};

} // namespace

TEST_F(ConnectEndToEnd, CatalogueOfTheThreeFamilies) {
    const auto lines = fetch(nodes::nodesProvider);
    std::vector<QString> ids;
    for (const auto& line : lines)
        ids.push_back(line.id);
    // The order is fixed as well: the numbered nodes first, then the egress, then the leased
    // lines. The two index checks below depend on it, 4 being 302 and 6 being w11.
    EXPECT_EQ(ids, (std::vector<QString>{"101", "102", "201", "301", "302", "e1", "w11", "w12"}));
    EXPECT_EQ(lines[4].unavailableLabel(), "需要更高等级套餐");
    EXPECT_EQ(lines[6].port, 443);
    // Catalogue reads carry the login but no signature, unlike the connect requests in the next
    // test.
    for (const auto& r : sent("GET", "/v1/"))
        EXPECT_TRUE(r.headers.count("authorization") && !r.headers.count("x-signature")) << r.path;

    // Each of the two families may be missing under its own code. Without e1, w11 and w12, five of
    // the eight lines are left, and the fetch still succeeds.
    standin.withState([&](auto&) {
        book->egressAbsent = 40401;
        book->linesAbsent = 50303;
    });
    // Makes the provider fetch again. Without this the catalogue read before the change could be
    // served once more.
    container->invalidate(nodes::nodesProvider);
    EXPECT_EQ(catalogueIds().size(), 5u);

    // The code that stands for absence with the leased lines is a real error with the egress, so
    // it has to reach the caller.
    standin.withState([&](auto&) { book->egressAbsent = 50303; });
    container->invalidate(nodes::nodesProvider);
    try {
        catalogueIds();
        ADD_FAILURE() << "egress 50303 was taken as an absent family";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), 50303);
    }

    // The egress family must be served again before its repeated id can be seen. One id given
    // twice refuses the whole catalogue instead of dropping a line.
    standin.withState([&](auto&) {
        book->egressAbsent.reset();
        book->egress.push_back(book->egress[0]); // the same id twice
    });
    container->invalidate(nodes::nodesProvider);
    try {
        catalogueIds();
        ADD_FAILURE() << "a duplicate id was accepted";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "线路编号重复");
    }
}

TEST_F(ConnectEndToEnd, ConnectRequestsAsSentAndTheirProfiles) {
    const auto api = container->read(connectionApiProvider);
    // Uploaded twice to compare the idempotency keys of both requests below. An upload also has to
    // come before the profile of an own node, which the service otherwise refuses with 40903.
    await(api->uploadPublicKey(session, kWireGuardKey));
    await(api->uploadPublicKey(session, kWireGuardKey));
    const auto own = await(api->profile(session, QStringLiteral("101"), kWireGuardKey));
    const auto leased = await(api->quentavpnProfile(session, QStringLiteral("w11")));
    await(api->releaseQuentaVPN(session));
    const auto egress = await(api->egressProfile(session, QStringLiteral("e1")));
    // The quotes and the line feed in the arguments show that the texts are escaped in the body
    // and arrive unchanged in the book.
    await(api->reportTunnelDiagnostic(session, QStringLiteral("HANDSHAKE_TIMEOUT"),
                                      QStringLiteral("握手超时 \"x\""), QStringLiteral("RUNNING"),
                                      QStringLiteral("line 1\nline 2"), QStringLiteral("handshake")));

    struct Expected {
        std::string method, path, body;
    };
    const std::vector<Expected> expected{
        {"PUT", "/v1/devices/current/wg-key",
         R"({"wg_pubkey":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="})"},
        {"PUT", "/v1/devices/current/wg-key",
         R"({"wg_pubkey":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="})"},
        {"POST", "/v1/connect/profiles", R"({"node_ids":["101"],"protocols":["WIREGUARD"]})"},
        {"POST", "/v1/connect/quentavpn", R"({"line_id":"w11"})"},
        {"POST", "/v1/connect/quentavpn/release", "{}"},
        {"POST", "/v1/connect/egress", R"({"egress_id":"e1"})"},
        {"POST", "/v1/connect/diagnostics",
         R"({"stage":"handshake","error_code":"HANDSHAKE_TIMEOUT","error_text":"握手超时 \"x\"","service_state":"RUNNING","log_summary":"line 1\nline 2"})"},
    };
    // Token refreshes are left out, as the client may send them on its own and they would shift
    // the indexes.
    std::vector<standin::RecordedRequest> requests;
    for (const auto& r : standin.requests())
        if (r.path != "/v1/auth/refresh")
            requests.push_back(r);
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(r.method, expected[i].method);
        EXPECT_EQ(r.path, expected[i].path);
        EXPECT_EQ(r.body, expected[i].body) << r.path;
        // Finding the text at position 0 is a prefix test, so a charset after the type is allowed.
        EXPECT_EQ(r.headers.at("content-type").rfind("application/json", 0), 0u) << r.path;
        EXPECT_TRUE(r.headers.count("x-signature") && r.headers.count("x-nonce") &&
                    r.headers.count("x-timestamp"))
            << r.path;
        // This is not the device id of the session: the identity checked further down is built
        // with dev-1.
        EXPECT_EQ(r.headers.at("x-device-id"), "6f1c2a5e-0b7d-4c1e-9a3f-2d4b6c8e0f11") << r.path;
        EXPECT_EQ(r.answeredStatus, 200) << r.path;
        EXPECT_EQ(r.headers.count("idempotency-key"), i < 2 ? 1u : 0u) << r.path;
    }
    // The header is derived from the account and device pair and the public key, the same way as
    // in the helper.
    EXPECT_EQ(requests[0].headers.at("idempotency-key"),
              wireGuardKeyUploadKey(QStringLiteral("A300001:dev-1"), kWireGuardKey).toStdString());
    // Both uploads carry the same key, so the service can tell that the second repeats the first.
    EXPECT_EQ(requests[0].headers.at("idempotency-key"), requests[1].headers.at("idempotency-key"));

    EXPECT_EQ(own->serverId(), "101");
    EXPECT_EQ(own->identity(), "A300001:dev-1");
    EXPECT_EQ(own->endpoint(), "127.0.0.1:51820");
    EXPECT_EQ(leased->serverId(), "11");
    EXPECT_TRUE(leased->issuedPrivateKey());
    EXPECT_EQ(egress->notice(), "出口线路由合作方提供");
    // The egress configuration has to pass the check for Xray server configurations, not only the
    // parser of the answer.
    EXPECT_NO_THROW(vpn::checkXrayServerConfig(egress->configJson()));
    standin.withState([&](auto&) {
        EXPECT_EQ(book->releases, 1);
        // The lease taken for w11 is gone because the release was sent after it. Swapping the two
        // calls would leave it in the book.
        EXPECT_TRUE(book->leases.empty());
        ASSERT_EQ(book->diagnostics.size(), 1u);
        EXPECT_EQ(book->diagnostics[0]["log_summary"], "line 1\nline 2");
    });
}

TEST_F(ConnectEndToEnd, RefusalsAndForeignSessionsReachTheCaller) {
    const auto api = container->read(connectionApiProvider);
    // Awaits the task and gives the code of its ApiException, or 0 if it succeeded. Other
    // exceptions are not caught and fail the test.
    const auto codeOf = [](auto task) {
        try {
            await(std::move(task));
        } catch (const ApiException& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOf(api->quentavpnProfile(session, QStringLiteral("w12"))), 40401); // offline
    EXPECT_EQ(codeOf(api->profile(session, QStringLiteral("302"), kWireGuardKey)), 40302);
    // Node 101 itself is fine, as the test before shows; it is refused here because this test has
    // uploaded no key.
    EXPECT_EQ(codeOf(api->profile(session, QStringLiteral("101"), kWireGuardKey)), 40903); // no key yet
    // Counted after the three refusals, which did reach the service, so that only a request of the
    // next call could change the number.
    const auto before = standin.requests().size();

    // A call for a login that is no longer the stored one is refused before sending.
    Session other = session;
    // Another device id is enough to make it a different login, even with the same account.
    other.deviceId = QStringLiteral("dev-2");
    EXPECT_EQ(codeOf(api->releaseQuentaVPN(other)), 40101);
    EXPECT_EQ(standin.requests().size(), before);

    // A scripted answer that is no valid profile is the parser's refusal.
    standin.withState([&](auto&) { book->profileAnswers["e1"] = standin::Json{{"egress_id", "e1"}}; });
    try {
        await(api->egressProfile(session, QStringLiteral("e1")));
        ADD_FAILURE() << "an invalid egress answer was accepted";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "出口连接资料无效");
    }
}
