/*
 * Forwards requests to the API client, each coroutine holding its own shared pointer so the client
 * survives the await even if this adapter is destroyed.
 */
#include "features/common/data/client_api_calls.h"

namespace zm::data {

Task<json::Json> ClientApiCalls::call(QString method, QString path, CallOptions options) {
    const auto client = m_client;
    co_return co_await client->call(method, path, options);
}

Task<ConditionalData> ClientApiCalls::getIfChanged(QString path, std::optional<QString> etag) {
    const auto client = m_client;
    co_return co_await client->getIfChanged(path, etag);
}

} // namespace zm::data
