#pragma once

#include "core/state/async_provider.h"
#include "core/state/provider.h"
#include "features/common/data/api_calls.h"
#include "features/nodes/data/node_item.h"

namespace zm::nodes {

// Demo mode of the catalogue; always off.
extern const ValueProvider<bool> nodeDemoModeProvider;

// The line catalogue, fetched when first watched and dropped when nobody
// watches it; `invalidate` fetches it again.
extern const AsyncProvider<NodeList> nodesProvider;

// The three reads one after another: own nodes (any failure fails the whole
// catalogue), then, outside demo mode, egress lines (40401: none offered) and
// QuentaVPN lines (40401 or 50303: none offered).
Task<NodeList> fetchCatalogue(std::shared_ptr<data::ApiCalls> api, bool demo);

} // namespace zm::nodes
