#pragma once

#include "core/async/task.h"
#include "core/config/package_info.h"
#include "core/errors/errors.h"
#include "core/json/json.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace zm {

class ApiClient;
class ApiException;
class DeviceKey;
class SessionStore;

// What a password reset asks the user to pay from the registered address.
struct ResetChallenge {
    QString challengeId;
    QString payTo;
    QString amount;      // decimal text, exactly as the service gave it
    QDateTime expiresAt; // local time
};

// Sign-in or restore refused because the account has all its devices.
class DeviceLimitReached : public Error {
public:
    DeviceLimitReached(QString restoreTicket, std::vector<json::Json> devices, qint64 deviceLimit);

    const QString& restoreTicket() const { return m_restoreTicket; }
    const std::vector<json::Json>& devices() const { return m_devices; }
    qint64 deviceLimit() const { return m_deviceLimit; }
    QString typeName() const override { return QStringLiteral("DeviceLimitReached"); }

private:
    QString m_restoreTicket;
    std::vector<json::Json> m_devices;
    qint64 m_deviceLimit;
};

// The requests that create a session on this device, the start of a password
// reset and the password change. Session-creating requests are signed with
// the device key, carry the device fields and no token, and store the session.
class AuthApi {
public:
    AuthApi(std::shared_ptr<ApiClient> api, std::shared_ptr<DeviceKey> key,
            std::shared_ptr<SessionStore> sessions, PackageInfo package = PackageInfo::current(),
            QString osVersion = systemOsVersion());

    Task<void> registerWithAddress(QString address, QString password);
    Task<void> loginWithPassword(QString address, QString password);
    Task<void> restore(QString accountSecret);
    Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId);
    Task<void> completePasswordReset(QString challengeId, QString newPassword);
    Task<ResetChallenge> startPasswordReset(QString address);
    Task<void> changePassword(QString oldPassword, QString newPassword);

    bool busy() const { return m_busy; }

    // A 40902 answer as the device-limit error; nullopt for any other error.
    static std::optional<DeviceLimitReached> deviceLimitFrom(const ApiException& error);
    // The text before the first blank of the runtime's operating-system version.
    static QString systemOsVersion();

private:
    class BusyScope;
    enum class Answer { SignIn, Restore };

    BusyScope enterBusy(const QString& busyText);
    Task<void> requireSignedOut();
    Task<void> rotateDeviceIdentity();
    Task<json::Json> deviceInfo();
    // Sign-in and restore: a device limit becomes DeviceLimitReached, and a
    // first 40901 from the service rotates the identity and retries once.
    Task<void> signInWithRetry(QString path, json::Json extra, Answer answer);
    Task<void> saveAnswer(const json::Json& data, Answer answer);

    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<DeviceKey> m_key;
    std::shared_ptr<SessionStore> m_sessions;
    PackageInfo m_package;
    QString m_osVersion;
    bool m_busy = false;
    std::optional<QString> m_rotatedForChallenge;
};

} // namespace zm
