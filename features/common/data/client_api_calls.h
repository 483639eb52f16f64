#pragma once

#include "features/common/data/api_calls.h"

namespace zm::data {

// The data APIs' calls, made by the app's API client.
class ClientApiCalls final : public ApiCalls {
public:
    explicit ClientApiCalls(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}

    Task<json::Json> call(QString method, QString path, CallOptions options) override;
    Task<ConditionalData> getIfChanged(QString path, std::optional<QString> etag) override;
    qint64 clockOffset() const override { return m_client->clockOffset(); }

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace zm::data
