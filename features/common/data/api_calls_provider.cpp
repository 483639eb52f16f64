/*
 * Wraps the client from apiClientProvider in a ClientApiCalls, so the data APIs depend on the
 * ApiCalls interface; an adapter keeps the client it was built with.
 */
#include "features/common/data/api_calls_provider.h"

#include "core/network/api/api_client_provider.h"
#include "features/common/data/client_api_calls.h"

namespace zm::data {

const Provider<ApiCalls> apiCallsProvider{[](Ref& ref) -> std::shared_ptr<ApiCalls> {
                                              return std::make_shared<ClientApiCalls>(
                                                  ref.watch(apiClientProvider));
                                          },
                                          {.name = "apiCallsProvider"}};

} // namespace zm::data
