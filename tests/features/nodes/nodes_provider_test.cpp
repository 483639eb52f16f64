/*
 * Checks how nodesProvider builds one catalogue out of three requests: own nodes, egress lines and
 * QuentaVPN lines. A test queues replies or failures on the fake API in that same order, fetch()
 * runs the provider through a container whose API is overridden, and the result is compared along
 * with the requests the fake recorded. Because replies are matched to requests by their order
 * alone, a change in the request order breaks the scripts here even if the catalogue stays the
 * same.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/common/data/api_calls_provider.h"
#include "features/nodes/data/nodes_providers.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using Json = json::Json;

namespace {

Json nodeList(std::vector<Json> entries) {
    return Json{{"nodes", Json(std::move(entries))}};
}

// Leaves out the city, the counts and the locked reason, which an available own node may lack.
Json ownNode(const char* id) {
    return Json{{"id", id},
                {"name", "东京"},
                {"country_code", "JP"},
                {"region", "亚洲"},
                {"available", true},
                {"is_recommended", false},
                {"protocols", Json::array({"WIREGUARD"})},
                {"load", 10},
                {"probe", Json{{"host", "127.0.0.1"}, {"port", 51820}}}};
}

// Returns the whole reply with one line in it, not a bare entry, so it can be queued as it is.
Json egress(const char* id) {
    return Json{{"egress", Json::array({Json{{"id", id},
                                             {"name", "香港出口"},
                                             {"country_code", "HK"},
                                             {"city", ""},
                                             {"region", ""},
                                             {"protocol", "TROJAN"},
                                             {"supports_udp", false},
                                             {"available", true},
                                             {"locked_reason", nullptr}}})}};
}

// The line is locked, with a reason and a null probe as this family demands. It must still appear
// in the catalogue: unavailable lines are listed, not dropped.
Json leased(const char* id) {
    return Json{{"lines", Json::array({Json{{"id", id},
                                            {"name", "Frankfurt"},
                                            {"country_code", "DE"},
                                            {"region", "EUROPE"},
                                            {"available", false},
                                            {"locked_reason", "TIER"},
                                            {"probe", nullptr}}})}};
}

// The API must be declared before the container, since members are initialised in order and the
// container's override takes the pointer.
struct Catalogue : ::testing::Test {
    std::shared_ptr<test::FakeApi> api = std::make_shared<test::FakeApi>();
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(
        std::vector<Override>{data::apiCallsProvider.overrideWithValue(api)});

    // The watch is held until the result is there and released on return. The provider is then
    // unwatched, so a later fetch() reads anew and needs its own queued replies.
    NodeList fetch() {
        auto watch = container->watch(nodesProvider);
        return test::await(container->future(nodesProvider));
    }
    std::vector<QString> paths() const {
        std::vector<QString> out;
        for (const auto& r : api->requests)
            out.push_back(r.method + QLatin1Char(' ') + r.path);
        return out;
    }
};

} // namespace

TEST_F(Catalogue, JoinsTheThreeFamiliesInOrder) {
    // The ids are queued as 2 then 1, so sorting the result would be noticed: the service's order
    // is kept within a family.
    api->answer(nodeList({ownNode("2"), ownNode("1")}));
    api->answer(egress("e7"));
    api->answer(leased("w3"));
    const NodeList lines = fetch();
    std::vector<QString> ids;
    for (const auto& l : lines)
        ids.push_back(l.id);
    EXPECT_EQ(ids, (std::vector<QString>{"2", "1", "e7", "w3"}));
    EXPECT_EQ(paths(), (std::vector<QString>{"GET /v1/nodes", "GET /v1/egress", "GET /v1/quentavpn/lines"}));
    // These are plain reads: no signing, body, expected session, timeout or query may be set on
    // them.
    for (const auto& r : api->requests) {
        EXPECT_FALSE(r.options.sign || r.options.json || r.options.expectedSession || r.options.timeout);
        EXPECT_TRUE(r.options.query.empty());
    }
}

TEST_F(Catalogue, WhichFailuresEmptyAFamilyAndWhichFailTheCatalogue) {
    struct Case {
        const char* what;
        std::function<void(test::FakeApi&)> script;
        std::optional<std::size_t> lines; // none: the catalogue fails
    };
    const auto serviceError = [](int code) { return ApiException(code, QStringLiteral("x")); };
    // Code 40401 empties egress or QuentaVPN, and 50303 empties QuentaVPN alone. The same codes
    // elsewhere, a transport failure, another code or a single bad entry fail the whole catalogue,
    // so an outage is not shown as a shorter list.
    const std::vector<Case> cases{
        {"nodes empty, both families absent",
         [&](test::FakeApi& a) {
             // Zero lines is a success here and differs from no value, which stands for failure.
             a.answer(nodeList({}));
             a.raise(serviceError(40401));
             a.raise(serviceError(40401));
         },
         0},
        {"no QuentaVPN upstream",
         [&](test::FakeApi& a) {
             a.answer(nodeList({ownNode("1")}));
             a.answer(egress("e1"));
             a.raise(serviceError(50303));
         },
         2},
        {"egress 50303",
         [&](test::FakeApi& a) {
             a.answer(nodeList({ownNode("1")}));
             a.raise(serviceError(50303));
         },
         std::nullopt},
        {"nodes 40401", [&](test::FakeApi& a) { a.raise(serviceError(40401)); }, std::nullopt},
        {"nodes transport failure",
         [&](test::FakeApi& a) { a.raise(TransportError(TransportError::Kind::Refused, "refused")); },
         std::nullopt},
        {"QuentaVPN transport failure",
         [&](test::FakeApi& a) {
             a.answer(nodeList({}));
             a.answer(egress("e1"));
             a.raise(TransportError(TransportError::Kind::ReceiveTimeout, "slow"));
         },
         std::nullopt},
        {"QuentaVPN other code",
         [&](test::FakeApi& a) {
             a.answer(nodeList({}));
             a.answer(egress("e1"));
             a.raise(serviceError(50001));
         },
         std::nullopt},
        {"one bad egress entry",
         [&](test::FakeApi& a) {
             a.answer(nodeList({ownNode("1")}));
             a.answer(egress("e0"));
         },
         std::nullopt},
        {"one bad QuentaVPN entry",
         [&](test::FakeApi& a) {
             a.answer(nodeList({ownNode("1")}));
             a.answer(egress("e1"));
             a.answer(leased("w01"));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Both are replaced for each case: a kept API could hold replies left unread, and a kept
        // container would go on using the old API.
        api = std::make_shared<test::FakeApi>();
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{data::apiCallsProvider.overrideWithValue(api)});
        c.script(*api);
        try {
            const NodeList lines = fetch();
            // If the case expects failure but a list arrives, a set optional is compared with an
            // empty one and the check fails.
            EXPECT_EQ(std::optional<std::size_t>(lines.size()), c.lines) << c.what;
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.lines) << c.what << ": " << e.what();
        }
    }
}

TEST_F(Catalogue, DemoModeReadsOwnNodesAlone) {
    // Overrides are given when a container is made, so demo mode needs a new one instead of a
    // change to the fixture's.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        data::apiCallsProvider.overrideWithValue(api), nodeDemoModeProvider.overrideWithValue(true)});
    Json demo = ownNode("demo-1");
    demo["protocols"] = Json::array({"MOCK"});
    // One reply is enough, as demo mode must not ask for the other two families; the recorded
    // paths confirm it.
    api->answer(nodeList({demo}));
    EXPECT_EQ(fetch().at(0).id, "demo-1");
    EXPECT_EQ(paths(), std::vector<QString>{"GET /v1/nodes"});

    // A container without overrides shows the default: demo mode is off.
    ProviderContainer plain;
    EXPECT_FALSE(plain.read(nodeDemoModeProvider));
}

TEST_F(Catalogue, FetchedAgainAfterInvalidateAndWhenWatchedAnew) {
    // One read of the catalogue uses up three replies, so each call queues a full set, with both
    // line families absent.
    const auto ownNodesOnly = [&](std::vector<Json> entries) {
        api->answer(nodeList(std::move(entries)));
        api->raise(ApiException(40401, "x"));
        api->raise(ApiException(40401, "x"));
    };
    ownNodesOnly({ownNode("1")});
    {
        // Holding the watch across both reads means the second one is caused by invalidate(), not
        // by the provider having been dropped.
        auto watch = container->watch(nodesProvider);
        EXPECT_EQ(test::await(container->future(nodesProvider)).size(), 1u);
        // Queued before the invalidation, so the new read finds its replies however early it
        // starts.
        ownNodesOnly({ownNode("1"), ownNode("2")});
        container->invalidate(nodesProvider);
        EXPECT_EQ(test::await(container->future(nodesProvider)).size(), 2u);
    }
    ownNodesOnly({});
    EXPECT_TRUE(fetch().empty()); // dropped while unwatched, read again
    // Three reads of three requests each: the first, the one after invalidate() and the one after
    // the watch ended.
    EXPECT_EQ(api->requests.size(), 9u);

    // A family that answers nothing usable is not an empty family.
    api->answer(nodeList({}));
    // Only the own nodes have a reply queued. Unlike code 40401, which empties a family, this must
    // surface as a FormatError.
    EXPECT_THROW(fetch(), FormatError);
}
