/*
 * Fetches the catalogue with up to three GET requests, one after another, and joins the parsed
 * families into one list. Own nodes come first and have to succeed; the other two go through
 * `getFamily`, which turns an agreed error code into an absent family. The provider at the end
 * takes its two inputs from other providers and hands them to this coroutine.
 */
#include "features/nodes/data/nodes_providers.h"

#include "core/network/api/api_exception.h"
#include "features/common/data/api_calls_provider.h"

#include <algorithm>
#include <vector>

namespace zm::nodes {
namespace {

// A family the service does not offer answers with one of `codes`: that
// family is empty. Every other failure propagates.
Task<std::optional<json::Json>> getFamily(data::ApiCalls& api, QString path, std::vector<int> codes) {
    // With {40401} an ApiException of code 50303 is rethrown; with {40401, 50303} it ends in
    // nullopt. Exceptions of other types pass straight through.
    try {
        const QString get = QStringLiteral("GET");
        co_return co_await api.call(get, path, {});
    } catch (const ApiException& e) {
        if (std::find(codes.begin(), codes.end(), e.code()) == codes.end())
            throw;
    }
    co_return std::nullopt;
}

} // namespace

const ValueProvider<bool> nodeDemoModeProvider{[](Ref&) { return false; }, {.name = "nodeDemoModeProvider"}};

Task<NodeList> fetchCatalogue(std::shared_ptr<data::ApiCalls> api, bool demo) {
    // Named before the awaits: GCC 12 cannot keep array temporaries (string
    // literals, braced lists) alive across a co_await in the same expression.
    const QString get = QStringLiteral("GET");
    const QString nodesPath = QStringLiteral("/v1/nodes");
    const QString egressPath = QStringLiteral("/v1/egress");
    const QString leasedPath = QStringLiteral("/v1/quentavpn/lines");
    const std::vector<int> egressAbsent{40401};
    const std::vector<int> leasedAbsent{40401, 50303};
    // Parsed before anything else is asked for, so a bad own-node answer throws without sending
    // the later requests.
    NodeList lines = parseNodes(co_await api->call(get, nodesPath, {}), demo);
    if (demo)
        co_return lines;
    if (const auto egress = co_await getFamily(*api, egressPath, egressAbsent)) {
        const NodeList family = parseEgress(*egress, true);
        lines.insert(lines.end(), family.begin(), family.end());
    }
    // Parsing happens outside `getFamily`, so a malformed answer is not taken for an absent
    // family: it fails the whole catalogue.
    if (const auto leased = co_await getFamily(*api, leasedPath, leasedAbsent)) {
        const NodeList family = parseQuentaVPN(*leased, true);
        lines.insert(lines.end(), family.begin(), family.end());
    }
    co_return lines;
}

const AsyncProvider<NodeList> nodesProvider{[](Ref& ref) -> Task<NodeList> {
                                                auto api = ref.watch(data::apiCallsProvider);
                                                const bool demo = ref.watch(nodeDemoModeProvider);
                                                co_return co_await fetchCatalogue(std::move(api), demo);
                                            },
                                            {.autoDispose = true, .name = "nodesProvider"}};

} // namespace zm::nodes
