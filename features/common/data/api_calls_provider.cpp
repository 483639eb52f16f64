#include "features/common/data/api_calls_provider.h"

#include "core/errors/errors.h"

namespace zm::data {

const Provider<ApiCalls> apiCallsProvider{
    [](Ref&) -> std::shared_ptr<ApiCalls> { throw StateError(QStringLiteral("API client is not wired")); },
    {.name = "apiCallsProvider"}};

} // namespace zm::data
