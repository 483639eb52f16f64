#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/json/json.h"
#include "core/network/api/api_client.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zm::data {

// What the data APIs need of the API client: its two authenticated calls.
// They never build a request themselves. The options and the conditional
// answer are the client's own.
using CallOptions = ApiCallOptions;
using ConditionalData = zm::ConditionalData;

class ApiCalls {
public:
    virtual ~ApiCalls() = default;
    // The envelope's data object (empty for 204).
    virtual Task<json::Json> call(QString method, QString path, CallOptions options) = 0;
    // A conditional GET: 304 gives (none, the tag sent).
    virtual Task<ConditionalData> getIfChanged(QString path, std::optional<QString> etag) = 0;
    // Whole seconds of service time minus local time, as the client last
    // learned it (profiles' expiry times are moved onto the local clock).
    virtual qint64 clockOffset() const = 0;
};

// Where an API finds the client at each call (the app's client provider);
// the API holds what it gets for the length of the call.
using ApiSource = std::function<std::shared_ptr<ApiCalls>()>;

} // namespace zm::data
