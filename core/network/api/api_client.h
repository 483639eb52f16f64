#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/guard.h"
#include "core/json/json.h"
#include "core/network/api/api_exception.h"
#include "core/network/http/http_client.h"
#include "core/storage/session.h"

#include <functional>
#include <memory>
#include <optional>

namespace zm {

class ConnectionFactory;
class DeviceKey;
class SecureRandom;
class SessionStore;

// Named options of ApiClient::call.
struct ApiCallOptions {
    // The login the call belongs to; the stored session when none is given.
    std::optional<Session> expectedSession;
    // Sent as "Idempotency-Key".
    std::optional<QString> idempotencyKey;
    // Sent as the UTF-8 JSON body; no body when none.
    std::optional<json::Json> json;
    // A key with one value is sent as that value, any other list as a list.
    QueryMap query;
    // Adds the four device signature headers.
    bool sign = false;
    // Send and receive time-out of this call (the connect time-out stays).
    std::optional<Millis> timeout;
};

// The answer of a conditional read: no data when it did not change.
struct ConditionalData {
    std::optional<json::Json> data;
    std::optional<QString> etag;
};

// The app's only way to the service's HTTPS API: unwraps the JSON envelope
// into data or an ApiException, adds the access token and, when asked, the
// device signature and an idempotency key, keeps the clock aligned with the
// service's, refreshes an expired access token once per login and reports a
// lost session only after it deleted that very session from the store.
// Transport failures are the HTTP client's TransportErrors, passed on.
class ApiClient {
public:
    // `connections` opens every connection (the address memory in the app).
    // Throws std::invalid_argument for a base address the HTTP client refuses.
    ApiClient(const QString& baseUrl, std::shared_ptr<DeviceKey> deviceKey,
              std::shared_ptr<SessionStore> sessions, std::unique_ptr<ConnectionFactory> connections,
              Clock& clock, SecureRandom& random);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // method: "GET", "POST", "PUT" or "DELETE"; path: below the base address,
    // without query. Returns the envelope's data object (empty for 204 or
    // when there is none).
    Task<json::Json> call(QString method, QString path, ApiCallOptions options = {});
    // Authenticated conditional GET: (none, the given tag) for 304, else the
    // data and the answer's "etag" header.
    Task<ConditionalData> getIfChanged(QString path, std::optional<QString> etag);
    // Signed POST without token (sign-in requests); the signature's device id
    // is the body's "device_uid" text. No retry, no session checks.
    Task<json::Json> selfSigned(QString path, json::Json body,
                                std::optional<QString> idempotencyKey = std::nullopt);
    // GET "/v1/app/latest"; no token, no signature.
    Task<json::Json> getPublic(QueryMap query);
    // POST "/v1/auth/password-reset/start"; no token, no signature.
    Task<json::Json> postPublic(json::Json body);

    // Called with the code after a lost session was deleted from the store.
    // `clearOnSessionLost` clears only the callback the given ticket set.
    using SessionLostHandler = std::function<void(int code)>;
    quint64 setOnSessionLost(SessionLostHandler handler);
    void clearOnSessionLost(quint64 ticket);

    // Whole seconds added to the local UTC time when a request is signed.
    qint64 clockOffset() const { return m_clockOffset; }

private:
    struct Call;
    struct PendingRefresh {
        Session session;
        Completion<void> done;
        quint64 id = 0;
    };

    Task<json::Json> callForSession(Session expected, std::shared_ptr<const Call> call, bool repetition);
    Task<ConditionalData> getIfChangedFor(Session expected, QString path, std::optional<QString> etag,
                                          bool repetition);
    Task<Session> sessionFor(Session expected);
    // After the service refused a request of `current` (the stored session
    // it carried): true when it is to be sent once more, after a refresh of
    // an expired token or, with `clockSkewRetry`, a clock sync. Otherwise a
    // session loss is handled first and the caller throws the refusal.
    Task<bool> recover(ApiException failure, Session expected, Session current, bool repetition,
                       bool clockSkewRetry);
    // The login checked, refreshed once for all waiting calls, checked again.
    // `sentWith` is the stored session the failed request carried.
    Task<void> refreshBetweenChecks(Session expected, Session sentWith);
    Task<void> refreshForSession(Session expected, Session sentWith);
    Task<void> refreshOnce(Session expected);
    Task<void> sessionLost(Session session, int code);
    Task<HeaderList> signatureHeaders(QString method, QString path, QueryMap query, QByteArray body,
                                      std::optional<QString> deviceUid);
    Task<HttpResponse> send(HttpRequest request);
    json::Json unwrap(const HttpResponse& response);
    void syncClock(const json::Json& serverTime);
    void checkAlive(const Liveness::Guard& guard) const;

    std::shared_ptr<DeviceKey> m_deviceKey;
    std::shared_ptr<SessionStore> m_sessions;
    std::unique_ptr<ConnectionFactory> m_connections;
    Clock& m_clock;
    SecureRandom& m_random;
    std::unique_ptr<HttpClient> m_http;
    qint64 m_clockOffset = 0;
    std::optional<PendingRefresh> m_pendingRefresh;
    quint64 m_refreshCount = 0;
    SessionLostHandler m_onSessionLost;
    quint64 m_onSessionLostTicket = 0;
    quint64 m_ticketCount = 0;
    Liveness m_liveness;
};

} // namespace zm
