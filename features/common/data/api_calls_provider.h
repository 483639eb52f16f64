#pragma once

#include "core/state/provider_container.h"
#include "features/common/data/api_calls.h"

namespace zm::data {

// The API client as the data APIs see it.
extern const Provider<ApiCalls> apiCallsProvider;

// Reads the client at every call, as the data APIs do.
inline ApiSource apiSourceOf(const Ref& ref) {
    return [ref] { return ref.read(apiCallsProvider); };
}

} // namespace zm::data
