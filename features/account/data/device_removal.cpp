/*
 * Derives a repeatable key for removing a device and has the platform verify the user, which
 * DevicesModel::removal awaits before it sends the request.
 */
#include "features/account/data/device_removal.h"

#include "core/security/local_auth/local_authenticator.h"

#include <QUuid>

namespace zm::account {

QString deviceRemovalKey(const QString& deviceId) {
    static const QUuid kUrlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    // A change of the namespace or the prefix gives every device another key, so a retry after it
    // would no longer match the attempt before.
    return QUuid::createUuidV5(kUrlNamespace, QStringLiteral("zomel:device:remove:") + deviceId)
        .toString(QUuid::WithoutBraces);
}

DeviceRemovalAuthenticator::DeviceRemovalAuthenticator(std::shared_ptr<LocalAuthenticator> facility)
    : m_facility(std::move(facility)) {}

Task<bool> DeviceRemovalAuthenticator::confirmIdentity() {
    LocalAuthRequest request;
    request.reason = QStringLiteral("请验证身份，以移除这台设备");
    request.useErrorDialogs = true;
    request.stickyAuth = false;
    request.sensitiveTransaction = true;
    request.biometricOnly = false;
    const bool verified = co_await m_facility->authenticate(request);
    co_return verified;
}

} // namespace zm::account
