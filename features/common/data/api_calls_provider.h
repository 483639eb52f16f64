#pragma once

#include "core/errors/errors.h"
#include "core/state/provider_container.h"
#include "features/common/data/api_calls.h"

namespace zm::data {

// The API client as the data APIs see it.
inline const Provider<ApiCalls> apiCallsProvider{
    [](Ref&) -> std::shared_ptr<ApiCalls> { throw StateError(QStringLiteral("API client is not wired")); }};

// Reads the client at every call, as the data APIs do.
inline ApiSource apiSourceOf(const Ref& ref) {
    return [ref] { return ref.read(apiCallsProvider); };
}

} // namespace zm::data
