/*
 * Sends JSON requests to the service and recovers once from an expired token or, for some calls, a
 * wrong clock. Authenticated calls compare the session store with the login they belong to, send
 * the stored token, and hand a refusal to recover(), which decides whether the request is
 * repeated. Concurrent calls share one token refresh, the clock offset and the session-loss
 * handler. Since the client may be destroyed during an await, coroutines check a liveness guard
 * before they use members again.
 */
#include "core/network/api/api_client.h"

#include "core/network/http/connection_factory.h"
#include "core/network/http/transport_error.h"
#include "core/network/signer/signature_headers.h"
#include "core/storage/session_store.h"
#include "zm/build_config.h"

#include <QDateTime>
#include <QDebug>

#include <chrono>
#include <climits>
#include <string>

namespace zm {
namespace {

// Also thrown locally when nobody is signed in or the login changed. Those throws do not pass
// through recover(), so they start no refresh.
constexpr int kTokenExpired = 40101;
constexpr int kClockSkew = 40105;
const QString kNotSignedIn = QStringLiteral("未登录");
const QString kLoginChanged = QStringLiteral("登录状态已变化，请重新操作");

// For these codes recover() and refreshOnce() delete the stored session instead of repeating the
// request.
bool isSessionLoss(int code) {
    return code == 40103 || code == 40107 || code == 40108;
}

HttpClientOptions apiHttpOptions(const QString& baseUrl) {
    using namespace std::chrono_literals;
    HttpClientOptions options;
    options.baseUrl = QUrl(baseUrl);
    options.defaultHeaders = {
        {"X-App-Version", QByteArray(config::kAppVersion.data(), qsizetype(config::kAppVersion.size()))},
        {"X-Platform", "WINDOWS"},
        {"Accept-Language", "zh-CN"},
    };
    options.connectTimeout = 10s;
    options.sendTimeout = 15s;
    options.receiveTimeout = 15s;
    options.idleTimeout = 3s;
    // The service frames every answer; an unframed one may have been cut off.
    options.framedOnly = true;
    return options;
}

QByteArray bearer(const Session& session) {
    return "Bearer " + session.accessToken.toUtf8();
}

// The result points into `object` and is valid only as long as that lives. Null stands both for a
// missing key and for a value that is not an object.
const json::Json* member(const json::Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A value of another type counts as missing, so a number where text is expected does not throw.
std::optional<QString> textMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return json::toQString(value->get<std::string>());
}

} // namespace

// Shared unchanged by the first attempt and its repetition, so both carry the same body and
// idempotency key, while the signature is made anew for each.
struct ApiClient::Call {
    QString method;
    QString path;
    std::optional<QString> idempotencyKey;
    std::optional<json::Json> json;
    QueryMap query;
    bool sign = false;
    std::optional<Millis> timeout;
};

// m_http receives *m_connections, so it must stay declared after it in the class. That order also
// destroys the HTTP client before the connections it uses.
ApiClient::ApiClient(const QString& baseUrl, std::shared_ptr<DeviceKey> deviceKey,
                     std::shared_ptr<SessionStore> sessions, std::unique_ptr<ConnectionFactory> connections,
                     Clock& clock, SecureRandom& random)
    : m_deviceKey(std::move(deviceKey))
    , m_sessions(std::move(sessions))
    , m_connections(std::move(connections))
    , m_clock(clock)
    , m_random(random)
    , m_http(std::make_unique<HttpClient>(apiHttpOptions(baseUrl), *m_connections, clock)) {}

// Defined here because the unique_ptr member needs the complete ConnectionFactory, which the
// header only declares.
ApiClient::~ApiClient() = default;

quint64 ApiClient::setOnSessionLost(SessionLostHandler handler) {
    m_onSessionLost = std::move(handler);
    // Tickets start at 1, leaving 0 for "no handler". If A gets ticket 1 and B then gets 2, a late
    // clear with 1 leaves B's handler in place.
    return m_onSessionLostTicket = ++m_ticketCount;
}

void ApiClient::clearOnSessionLost(quint64 ticket) {
    if (ticket == m_onSessionLostTicket) {
        m_onSessionLost = nullptr;
        m_onSessionLostTicket = 0;
    }
}

// Must not read members: the client may already be gone when a resumed coroutine gets here.
void ApiClient::checkAlive(const Liveness::Guard& guard) const {
    if (!guard.alive())
        throw TransportError(TransportError::Kind::Cancelled, QStringLiteral("API client closed"));
}

void ApiClient::syncClock(const json::Json& serverTime) {
    if (!serverTime.is_string())
        return;
    // A service time 5900 ms ahead gives an offset of 5, and one 1500 ms behind gives -1. Text
    // that does not parse leaves the old offset.
    const QDateTime parsed =
        QDateTime::fromString(json::toQString(serverTime.get<std::string>()), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return;
    // Truncated toward zero, as integer division does.
    m_clockOffset = (parsed.toMSecsSinceEpoch() - m_clock.utcNowMs()) / 1000;
}

json::Json ApiClient::unwrap(const HttpResponse& response) {
    const int status = response.status;
    if (status == 204)
        return json::Json::object();
    // A body that is not a JSON object is treated as an empty one, so an HTML page sent with
    // status 502 still becomes an ApiException with a code, and one sent with 200 becomes empty
    // data.
    json::Json body = json::tryParse(response.body).value_or(json::Json::object());
    if (!body.is_object())
        body = json::Json::object();
    if (status < 200 || status > 299) {
        const json::Json* error = member(body, "error");
        const json::Json empty = json::Json::object();
        // `empty` is a named object so that `fields` can refer to either choice without a copy or
        // a dangling temporary.
        const json::Json& fields = error && error->is_object() ? *error : empty;
        // The code used when the answer gives no usable one: 503 becomes 50301. A bare 401 becomes
        // 40101, which equals kTokenExpired and so leads to a refresh as well.
        int code = status * 100 + 1;
        // A code beyond int counts as none, like a code that is no integer.
        if (const json::Json* given = member(fields, "code"); given && given->is_number_integer()) {
            // Unsigned values are tested as such first. Read as qint64, 18446744073709551615 would
            // turn into -1 and pass the range test.
            if (given->is_number_unsigned()) {
                if (const auto value = given->get<std::uint64_t>(); value <= std::uint64_t(INT_MAX))
                    code = static_cast<int>(value);
            } else if (const auto value = given->get<qint64>(); value >= INT_MIN && value <= INT_MAX) {
                code = static_cast<int>(value);
            }
        }
        std::optional<json::Json> details;
        if (const json::Json* given = member(fields, "details"); given && given->is_object())
            details = *given;
        // A missing or blank message counts as none (ApiException makes it the
        // generic text).
        throw ApiException(code, textMember(fields, "message").value_or(QString()), std::move(details),
                           textMember(body, "request_id"));
    }
    const json::Json* data = member(body, "data");
    if (!data || !data->is_object())
        return json::Json::object();
    // Any successful answer may correct the clock, including those of the public requests, which
    // need no login.
    if (const json::Json* serverTime = member(*data, "server_time"))
        syncClock(*serverTime);
    return *data;
}

Task<HttpResponse> ApiClient::send(HttpRequest request) {
    return m_http->send(std::move(request));
}

Task<HeaderList> ApiClient::signatureHeaders(QString method, QString path, QueryMap query, QByteArray body,
                                             std::optional<QString> deviceUid) {
    if (!deviceUid)
        throw StateError(QStringLiteral("没有设备标识，无法签名请求"));
    // A local copy keeps the key alive while the signing is suspended, even if the client is
    // destroyed.
    const auto key = m_deviceKey;
    // Built before the await: a braced temporary inside a co_await argument is
    // destroyed twice by GCC 12.
    SignatureInput input{std::move(method), std::move(path), std::move(query), std::move(body), *deviceUid};
    // The offset is read for each signature, so a repetition after syncClock() is signed with the
    // corrected time.
    HeaderList headers =
        co_await zm::signatureHeaders(std::move(input), m_clockOffset, *key, m_random, m_clock);
    co_return headers;
}

// Returns the stored session rather than the expected one, so the caller gets tokens that were
// refreshed since. It relies on sameLogin() being false for an empty store, because the result is
// dereferenced.
Task<Session> ApiClient::sessionFor(Session expected) {
    const auto sessions = m_sessions;
    const std::optional<Session> stored = co_await sessions->session();
    if (!sameLogin(stored, expected))
        throw ApiException(kTokenExpired, kLoginChanged);
    co_return *stored;
}

Task<json::Json> ApiClient::call(QString method, QString path, ApiCallOptions options) {
    // Guard and store pointer are taken before the first await: the guard later tells whether this
    // object still exists, and the copied pointer keeps the store usable either way.
    auto guard = m_liveness.guard();
    const auto sessions = m_sessions;
    std::optional<Session> expected = std::move(options.expectedSession);
    if (!expected) {
        expected = co_await sessions->session();
        checkAlive(guard);
    }
    if (!expected)
        throw ApiException(kTokenExpired, kNotSignedIn);
    auto details = std::make_shared<Call>(Call{std::move(method), std::move(path),
                                               std::move(options.idempotencyKey), std::move(options.json),
                                               std::move(options.query), options.sign, options.timeout});
    co_return co_await callForSession(*expected, std::move(details), false);
}

Task<json::Json> ApiClient::callForSession(Session expected, std::shared_ptr<const Call> call,
                                           bool repetition) {
    auto guard = m_liveness.guard();
    const auto sessions = m_sessions;
    // Kept until recover(), which must know exactly which tokens this attempt carried.
    const Session current = co_await sessionFor(expected);
    checkAlive(guard);
    const std::optional<QString> deviceUid = co_await sessions->deviceUid();
    checkAlive(guard);

    // Serialised once, so that the signature covers the very bytes that are sent.
    const QByteArray body = call->json ? json::dump(*call->json) : QByteArray();
    HttpRequest request;
    request.method = call->method.toUtf8();
    request.path = call->path;
    request.query = call->query;
    // The stored token, which may be newer than the expected session's.
    request.headers = {{"Authorization", bearer(current)}};
    if (call->sign) {
        const HeaderList signature =
            co_await signatureHeaders(call->method, call->path, call->query, body, deviceUid);
        checkAlive(guard);
        request.headers.insert(request.headers.end(), signature.begin(), signature.end());
    }
    if (call->idempotencyKey)
        request.headers.emplace_back("Idempotency-Key", call->idempotencyKey->toUtf8());
    if (call->json) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
    }
    request.sendTimeout = call->timeout;
    request.receiveTimeout = call->timeout;
    // A signed request is marked as not to be resent; its second attempt comes through recover()
    // and gets new signature headers.
    request.mayResend = !call->sign;

    // Reading the device id and signing may have taken a while, so the login is checked again
    // before its token goes out.
    co_await sessionFor(expected);
    checkAlive(guard);
    const HttpResponse response = co_await send(std::move(request));
    checkAlive(guard);
    // An answer for a login that is no longer stored is dropped.
    co_await sessionFor(expected);
    checkAlive(guard);

    // C++ allows no co_await inside a catch handler, so the error is copied out and dealt with
    // after it.
    std::optional<ApiException> failure;
    try {
        co_return unwrap(response);
    } catch (const ApiException& error) {
        failure = error;
    }
    // The flag limits this to one repetition: a second 40101, or a 40105 after a 40101, is thrown
    // to the caller.
    if (co_await recover(*failure, expected, current, repetition, true))
        co_return co_await callForSession(expected, call, true);
    throw *failure;
}

Task<ConditionalData> ApiClient::getIfChanged(QString path, std::optional<QString> etag) {
    auto guard = m_liveness.guard();
    const auto sessions = m_sessions;
    const std::optional<Session> stored = co_await sessions->session();
    checkAlive(guard);
    if (!stored)
        throw ApiException(kTokenExpired, kNotSignedIn);
    co_return co_await getIfChangedFor(*stored, std::move(path), std::move(etag), false);
}

Task<ConditionalData> ApiClient::getIfChangedFor(Session expected, QString path, std::optional<QString> etag,
                                                 bool repetition) {
    auto guard = m_liveness.guard();
    const Session current = co_await sessionFor(expected);
    checkAlive(guard);
    HttpRequest request;
    request.path = path;
    request.headers = {{"Authorization", bearer(current)}};
    if (etag)
        request.headers.emplace_back("If-None-Match", etag->toUtf8());
    const HttpResponse response = co_await send(std::move(request));
    checkAlive(guard);
    co_await sessionFor(expected);
    checkAlive(guard);
    // Must come before unwrap(), which would treat 304 as a failure with code 30401.
    if (response.status == 304)
        co_return ConditionalData{std::nullopt, etag};

    std::optional<ApiException> failure;
    try {
        json::Json data = unwrap(response);
        // An answer without the header yields no tag, not the one that was sent.
        const auto tag = response.header("etag");
        co_return ConditionalData{std::move(data),
                                  tag ? std::optional(QString::fromUtf8(*tag)) : std::nullopt};
    } catch (const ApiException& error) {
        failure = error;
    }
    // These requests are unsigned, so a clock-skew refusal is thrown without a repetition.
    if (co_await recover(*failure, expected, current, repetition, false))
        co_return co_await getIfChangedFor(expected, path, etag, true);
    throw *failure;
}

Task<bool> ApiClient::recover(ApiException failure, Session expected, Session current, bool repetition,
                              bool clockSkewRetry) {
    auto guard = m_liveness.guard();
    const int code = failure.code();
    if (!repetition && code == kTokenExpired) {
        // If the refresh throws, its error reaches the caller in place of the original refusal.
        co_await refreshBetweenChecks(expected, current);
        checkAlive(guard);
        co_return true;
    }
    if (clockSkewRetry && !repetition && code == kClockSkew) {
        co_await sessionFor(expected);
        checkAlive(guard);
        // Without a server_time the offset stays as it is, yet the request is still repeated once.
        if (failure.details()) {
            if (const json::Json* serverTime = member(*failure.details(), "server_time"))
                syncClock(*serverTime);
        }
        co_return true;
    }
    if (isSessionLoss(code)) {
        // Passes the session the request carried, so that a different one stored meanwhile is not
        // the one to be deleted.
        co_await sessionLost(current, code);
        checkAlive(guard);
    }
    co_return false;
}

Task<void> ApiClient::refreshBetweenChecks(Session expected, Session sentWith) {
    auto guard = m_liveness.guard();
    co_await sessionFor(expected);
    checkAlive(guard);
    co_await refreshForSession(expected, std::move(sentWith));
    checkAlive(guard);
    // No liveness check follows because nothing here uses the object afterwards; recover() makes
    // its own.
    co_await sessionFor(expected);
}

// Say two calls sent with refresh token R1 are both refused. The first starts the refresh; the
// second waits for it if it is still running, or returns at once if R2 is already stored.
Task<void> ApiClient::refreshForSession(Session expected, Session sentWith) {
    auto guard = m_liveness.guard();
    const Session current = co_await sessionFor(expected);
    checkAlive(guard);
    // Another operation already refreshed since the failed request was built;
    // the repetition uses the newer stored token. The expected session is no
    // measure here: callers keep it for a whole login, across refreshes.
    if (current.refreshToken != sentWith.refreshToken)
        co_return;
    if (m_pendingRefresh && sameLogin(m_pendingRefresh->session, expected)) {
        // Copied out because the entry may be reset or replaced during the wait. If the shared
        // refresh fails, wait() passes that error to this call too.
        const Completion<void> shared = m_pendingRefresh->done;
        co_await shared.wait();
        co_return;
    }
    const quint64 id = ++m_refreshCount;
    Completion<void> done;
    // Set before the refresh first suspends, so later calls find it. An await between the test
    // above and this line would let two calls each start a refresh.
    m_pendingRefresh = PendingRefresh{expected, done, id};
    std::exception_ptr error;
    try {
        co_await refreshOnce(expected);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters are released, so none of them finds a finished refresh. The id
    // matters when the login changed: if refresh 2 for a new login replaced refresh 1, the end of
    // 1 must leave 2 in place.
    if (guard.alive() && m_pendingRefresh && m_pendingRefresh->id == id)
        m_pendingRefresh.reset();
    if (error) {
        // `done` is a local copy, so the waiters are released even when the client no longer
        // exists.
        done.setError(error);
        std::rethrow_exception(error);
    }
    done.setValue();
}

Task<void> ApiClient::refreshOnce(Session expected) {
    auto guard = m_liveness.guard();
    const auto sessions = m_sessions;
    const Session current = co_await sessionFor(expected);
    checkAlive(guard);
    const std::optional<QString> deviceUid = co_await sessions->deviceUid();
    checkAlive(guard);

    const QString path = QStringLiteral("/v1/auth/refresh");
    json::Json payload = json::Json::object();
    payload["refresh_token"] = json::toStd(current.refreshToken);
    HttpRequest request;
    request.method = "POST";
    request.path = path;
    request.body = json::dump(payload);
    const QueryMap noQuery;
    request.headers =
        co_await signatureHeaders(QStringLiteral("POST"), path, noQuery, *request.body, deviceUid);
    checkAlive(guard);
    // Appended only now because the assignment above replaces the whole header list.
    request.headers.emplace_back("Authorization", bearer(current));
    request.headers.emplace_back("Content-Type", "application/json");

    co_await sessionFor(expected);
    checkAlive(guard);
    // No login check follows this send; the conditional save and delete in the store take its
    // place.
    const HttpResponse response = co_await send(std::move(request));
    checkAlive(guard);

    std::optional<ApiException> failure;
    json::Json data;
    try {
        data = unwrap(response);
    } catch (const ApiException& error) {
        failure = error;
    }
    if (failure) {
        // Handled here because the exception below leaves recover() before its own session-loss
        // test. A 40101 for the refresh itself is just thrown and starts no further refresh.
        if (isSessionLoss(failure->code())) {
            co_await sessionLost(current, failure->code());
            checkAlive(guard);
        }
        throw *failure;
    }
    // A token the answer leaves out or leaves blank keeps its old value: a
    // blank one stored would lose the login at its next use. Dropped when
    // another login was stored meanwhile.
    const auto token = [&data](const char* key) {
        // With "A2" as access token and " " as refresh token, the session gets A2 and keeps its
        // old refresh token.
        auto text = textMember(data, key);
        return text && !text->trimmed().isEmpty() ? text : std::nullopt;
    };
    co_await sessions->saveSessionIfMatches(current,
                                            current.copyWith(token("access_token"), token("refresh_token")));
    checkAlive(guard);
}

Task<void> ApiClient::sessionLost(Session session, int code) {
    auto guard = m_liveness.guard();
    const auto sessions = m_sessions;
    // False when the store no longer holds this session. When several calls lose the same session,
    // only the one that deleted it goes on to the handler.
    const bool deleted = co_await sessions->clearSessionIfMatches(session);
    checkAlive(guard);
    if (!deleted || !m_onSessionLost)
        co_return;
    // A throwing handler is only logged, so the caller still receives the service's refusal.
    try {
        m_onSessionLost(code);
    } catch (...) {
        qWarning().noquote() << "session loss handler failed:" << describeException(std::current_exception());
    }
}

Task<json::Json> ApiClient::selfSigned(QString path, json::Json body, std::optional<QString> idempotencyKey) {
    auto guard = m_liveness.guard();
    const json::Json* uid = member(body, "device_uid");
    // Checked before anything is signed or sent. As this is a coroutine, the exception arrives
    // through the task.
    if (!uid || !uid->is_string())
        throw std::invalid_argument("device_uid");
    HttpRequest request;
    request.method = "POST";
    request.path = path;
    request.body = json::dump(body);
    const QueryMap noQuery;
    // The id is taken from the body and not from the store, so signature and body name the same
    // device.
    request.headers = co_await signatureHeaders(QStringLiteral("POST"), path, noQuery, *request.body,
                                                json::toQString(uid->get<std::string>()));
    checkAlive(guard);
    if (idempotencyKey)
        request.headers.emplace_back("Idempotency-Key", idempotencyKey->toUtf8());
    request.headers.emplace_back("Content-Type", "application/json");
    const HttpResponse response = co_await send(std::move(request));
    checkAlive(guard);
    co_return unwrap(response);
}

Task<json::Json> ApiClient::getPublic(QueryMap query) {
    auto guard = m_liveness.guard();
    HttpRequest request;
    request.path = QStringLiteral("/v1/app/latest");
    request.query = std::move(query);
    const HttpResponse response = co_await send(std::move(request));
    // Needed although no session is involved: unwrap() may write m_clockOffset.
    checkAlive(guard);
    co_return unwrap(response);
}

Task<json::Json> ApiClient::postPublic(json::Json body) {
    auto guard = m_liveness.guard();
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/v1/auth/password-reset/start");
    request.body = json::dump(body);
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = co_await send(std::move(request));
    checkAlive(guard);
    // A refusal goes straight to the caller; without a token there is nothing for recover() to
    // refresh.
    co_return unwrap(response);
}

} // namespace zm
