/*
 * Registers, signs in, restores and resets accounts against the service and stores the resulting
 * session. These operations share one path: take the busy flag, refuse when a session exists, join
 * the device info with the operation's own fields, send them self-signed and save the answer. The
 * device's identity, its key and uid, is replaced on a registration, for a new reset challenge and
 * once after a conflict during a sign-in or restore. startPasswordReset and changePassword stand
 * apart: they neither take the flag nor store a session.
 */
#include "features/auth/data/auth_api.h"

#include "core/network/api/api_client.h"
#include "core/network/api/api_exception.h"
#include "core/security/device_key.h"
#include "core/security/uuid.h"
#include "core/storage/session_store.h"

#include <QSysInfo>

#include <string>

namespace zm {
namespace {

const QString kSignedInElsewhere = QStringLiteral("请先退出当前账户，再恢复账户");
const QString kBadAnswer = QStringLiteral("服务返回的登录信息无效");

// deviceLimitFrom passes 0 when the service named no limit, and the text then leaves the number
// out.
QString limitMessage(qint64 limit) {
    if (limit < 1)
        return QStringLiteral("设备数量已达上限。请选择一台旧设备移除后再登录。");
    return QStringLiteral("设备数量已达上限（最多 %1 台）。请选择一台旧设备移除后再登录。").arg(limit);
}

// Built outside coroutines: GCC 12 cannot compile initializer lists there.
json::Json members(std::string_view k1, const QString& v1) {
    json::Json j = json::Json::object();
    j[std::string(k1)] = json::toStd(v1);
    return j;
}

json::Json members(std::string_view k1, const QString& v1, std::string_view k2, const QString& v2) {
    json::Json j = members(k1, v1);
    j[std::string(k2)] = json::toStd(v2);
    return j;
}

// On a shared name the value from rest wins, so an operation's own fields take precedence over the
// device info they are merged into.
json::Json merged(json::Json first, const json::Json& rest) {
    for (auto it = rest.begin(); it != rest.end(); ++it)
        first[it.key()] = it.value();
    return first;
}

} // namespace

DeviceLimitReached::DeviceLimitReached(QString restoreTicket, std::vector<json::Json> devices,
                                       qint64 deviceLimit)
    : Error(limitMessage(deviceLimit))
    , m_restoreTicket(std::move(restoreTicket))
    , m_devices(std::move(devices))
    , m_deviceLimit(deviceLimit) {}

// Holds the busy flag for the whole operation, retries included.
class AuthApi::BusyScope {
public:
    explicit BusyScope(bool& flag)
        : m_flag(&flag) {
        flag = true;
    }
    // The source's pointer is emptied so that only the new scope clears the flag; otherwise the
    // end of the moved-from one would release it in mid-operation.
    BusyScope(BusyScope&& other) noexcept
        : m_flag(std::exchange(other.m_flag, nullptr)) {}
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    BusyScope& operator=(BusyScope&&) = delete;
    ~BusyScope() {
        if (m_flag)
            *m_flag = false;
    }

private:
    bool* m_flag;
};

AuthApi::AuthApi(std::shared_ptr<ApiClient> api, std::shared_ptr<DeviceKey> key,
                 std::shared_ptr<SessionStore> sessions, PackageInfo package, QString osVersion)
    : m_api(std::move(api))
    , m_key(std::move(key))
    , m_sessions(std::move(sessions))
    , m_package(std::move(package))
    , m_osVersion(std::move(osVersion)) {}

// Keeps the part before the first blank: "6.1.0 build" gives "6.1.0", and a text without a blank
// is returned whole.
QString AuthApi::systemOsVersion() {
    const QString text = QSysInfo::kernelVersion();
    const auto blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

// Nothing suspends between the test and the set, so a second operation on the same thread cannot
// slip in. The caller has to keep the result in a named local, since a discarded one clears the
// flag at once.
AuthApi::BusyScope AuthApi::enterBusy(const QString& busyText) {
    if (m_busy)
        throw ApiException(40901, busyText);
    return BusyScope(m_busy);
}

Task<void> AuthApi::requireSignedOut() {
    if (co_await m_sessions->session())
        throw ApiException(40901, kSignedInElsewhere);
}

// The key goes first: if regenerating it throws, the stored uid stays as it was.
Task<void> AuthApi::rotateDeviceIdentity() {
    co_await m_key->regenerate();
    co_await m_sessions->saveDeviceUid(newUuidV4());
}

// A missing uid is created and stored before it goes into a body, so later calls present the same
// one until rotateDeviceIdentity replaces it.
Task<json::Json> AuthApi::deviceInfo() {
    auto uid = co_await m_sessions->deviceUid();
    if (!uid) {
        uid = newUuidV4();
        co_await m_sessions->saveDeviceUid(*uid);
    }
    json::Json info = json::Json::object();
    info["device_uid"] = json::toStd(*uid);
    info["device_pubkey"] = json::toStd(co_await m_key->publicKeySpkiBase64());
    info["platform"] = "WINDOWS";
    info["model"] = "windows";
    info["os_version"] = json::toStd(m_osVersion);
    info["app_version"] = json::toStd(m_package.version + QLatin1Char('+') + m_package.buildNumber);
    co_return info;
}

// The fields are read before saveSession, so an answer that fails to read leaves the stored
// session untouched. Only a SignIn answer is searched for an invite code; a Restore one stores it
// empty.
Task<void> AuthApi::saveAnswer(const json::Json& data, Answer answer) {
    const json::ObjectReader r(data, kBadAnswer);
    const json::ObjectReader tokens(r.object("tokens"), kBadAnswer);
    Session session{r.text("account_no"), r.text("device_id"), tokens.text("access_token"),
                    tokens.text("refresh_token"), QString()};
    if (answer == Answer::SignIn)
        session.inviteCode = r.optionalText("invite_code").value_or(QString());
    co_await m_sessions->saveSession(session);
}

Task<void> AuthApi::registerWithAddress(QString address, QString password) {
    auto busy = enterBusy(QStringLiteral("正在处理，请稍候"));
    co_await requireSignedOut();
    // Has to come before deviceInfo, so that the body carries the new key and uid.
    co_await rotateDeviceIdentity();
    // Only the address is trimmed, since blanks around a password belong to it.
    json::Json extra = members("address", address.trimmed(), "password", password);
    const auto body = merged(co_await deviceInfo(), extra);
    const auto data =
        co_await m_api->selfSigned(QStringLiteral("/v1/auth/address/register"), body, newUuidV4());
    co_await saveAnswer(data, Answer::SignIn);
}

Task<void> AuthApi::loginWithPassword(QString address, QString password) {
    auto busy = enterBusy(QStringLiteral("正在登录，请稍候"));
    co_await requireSignedOut();
    json::Json extra = members("address", address.trimmed(), "password", password);
    co_await signInWithRetry(QStringLiteral("/v1/auth/address/login"), std::move(extra), Answer::SignIn);
}

Task<void> AuthApi::restore(QString accountSecret) {
    auto busy = enterBusy(QStringLiteral("正在恢复账户，请稍候"));
    co_await requireSignedOut();
    json::Json extra = members("account_secret", accountSecret.trimmed());
    co_await signInWithRetry(QStringLiteral("/v1/auth/restore"), std::move(extra), Answer::Restore);
}

Task<void> AuthApi::signInWithRetry(QString path, json::Json extra, Answer answer) {
    // The guards ran before: only a 40901 the service answered rotates the
    // identity; a local refusal never reaches this point.
    for (int attempt = 1;; ++attempt) {
        // A catch handler may not contain co_await, so it only records what to do and the rotation
        // runs after it.
        std::exception_ptr failure;
        bool rotate = false;
        try {
            // extra is passed without being moved, as a second attempt needs it again. deviceInfo
            // is called anew each time and so picks up a rotated identity.
            const auto data = co_await m_api->selfSigned(path, merged(co_await deviceInfo(), extra));
            co_await saveAnswer(data, answer);
            co_return;
        } catch (const ApiException& e) {
            if (auto limit = deviceLimitFrom(e))
                failure = std::make_exception_ptr(*limit);
            else if (e.code() == 40901 && attempt == 1)
                rotate = true;
            else
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        // Reached only after a first 40901. A second one finds attempt at 2 and is rethrown above,
        // so at most two requests are sent.
        if (rotate)
            co_await rotateDeviceIdentity();
    }
}

Task<void> AuthApi::replaceDevice(QString restoreTicket, QString removeDeviceId) {
    auto busy = enterBusy(QStringLiteral("正在恢复账户，请稍候"));
    co_await requireSignedOut();
    json::Json extra = members("restore_ticket", restoreTicket, "remove_device_id", removeDeviceId);
    const auto body = merged(co_await deviceInfo(), extra);
    const auto data = co_await m_api->selfSigned(QStringLiteral("/v1/auth/restore/replace-device"), body);
    co_await saveAnswer(data, Answer::Restore);
}

Task<void> AuthApi::completePasswordReset(QString challengeId, QString newPassword) {
    auto busy = enterBusy(QStringLiteral("正在处理，请稍候"));
    co_await requireSignedOut();
    // A repeated attempt for one challenge keeps the identity the first presented.
    if (m_rotatedForChallenge != challengeId) {
        co_await rotateDeviceIdentity();
        // Noted only once the rotation has finished, so one that threw is run again on the next
        // attempt.
        m_rotatedForChallenge = challengeId;
    }
    json::Json extra = members("challenge_id", challengeId, "new_password", newPassword);
    const auto body = merged(co_await deviceInfo(), extra);
    const auto data = co_await m_api->selfSigned(QStringLiteral("/v1/auth/password-reset/complete"), body);
    co_await saveAnswer(data, Answer::SignIn);
    // Cleared only when the session is stored; after a failed request the mark stays, and a retry
    // for the same challenge skips the rotation.
    m_rotatedForChallenge.reset();
}

Task<ResetChallenge> AuthApi::startPasswordReset(QString address) {
    json::Json body = members("address", address.trimmed());
    const auto data = co_await m_api->postPublic(std::move(body));
    const QString message = QStringLiteral("服务返回的重置信息无效");
    const json::ObjectReader r(data, message);
    ResetChallenge challenge{r.text("challenge_id"), r.text("pay_to"), r.text("amount"), {}};
    const QDateTime expires = QDateTime::fromString(r.text("expires_at"), Qt::ISODateWithMs);
    // fromString reports an unreadable date as an invalid QDateTime and does not throw, so it is
    // tested before the challenge is handed on.
    if (!expires.isValid())
        throw FormatError(message);
    challenge.expiresAt = expires.toLocalTime();
    co_return challenge;
}

Task<void> AuthApi::changePassword(QString oldPassword, QString newPassword) {
    ApiCallOptions options;
    options.json = members("old_password", oldPassword, "new_password", newPassword);
    options.sign = true;
    // A new key for each call makes a second call a change of its own, not a repeat of the first.
    options.idempotencyKey = newUuidV4();
    co_await m_api->call(QStringLiteral("POST"), QStringLiteral("/v1/account/password"), std::move(options));
}

// A code other than 40902 gives nullopt, and signInWithRetry goes on to its other cases. Missing
// or mistyped details do not fail: they leave an empty ticket, no devices or a limit of 0.
std::optional<DeviceLimitReached> AuthApi::deviceLimitFrom(const ApiException& error) {
    if (error.code() != 40902)
        return std::nullopt;
    const json::Json details =
        error.details() && error.details()->is_object() ? *error.details() : json::Json::object();
    std::vector<json::Json> devices;
    if (auto it = details.find("devices"); it != details.end() && it->is_array())
        for (const auto& device : *it)
            if (device.is_object())
                devices.push_back(device);
    QString ticket;
    if (auto it = details.find("restore_ticket"); it != details.end() && it->is_string())
        ticket = json::toQString(it->get<std::string>());
    qint64 limit = 0;
    if (auto it = details.find("device_limit"); it != details.end() && it->is_number_integer())
        limit = it->get<qint64>();
    return DeviceLimitReached(ticket, std::move(devices), limit);
}

} // namespace zm
