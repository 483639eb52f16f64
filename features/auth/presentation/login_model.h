#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#include "features/auth/data/auth_api.h"
#endif

#include <QVariant>

namespace zm::auth {

// The sign-in screen: a TRC20 address and a password, the device-limit step
// through the device sheet, and every failure under the password field.
class LoginModel : public ui::PageModel {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    // `extra`: the address the field starts with (a text), or nothing.
    LoginModel(const ui::PageScope& scope, const QVariant& extra = {});

    QString address() const { return m_address; }
    QString password() const { return m_password; }
    bool busy() const { return m_busy; }
    QString addressError() const { return m_addressError; }
    QString passwordError() const { return m_passwordError; }
    void setAddress(const QString& address);
    void setPassword(const QString& password);

    // The button and Enter in the password field; does nothing while an
    // attempt runs.
    Q_INVOKABLE void submit();
    // The clipboard's text, trimmed, becomes the address when there is one.
    Q_INVOKABLE void paste();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void toRegistration();

    // One attempt, for tests: what submit starts.
    Task<void> attempt();

signals:
    void addressChanged();
    void passwordChanged();
    void busyChanged();
    void errorsChanged();

private:
    void setBusy(bool busy);
    void setErrors(const QString& address, const QString& password);
    void setPasswordError(const QString& text);
    // The device-limit step: the sheet, then the replacement of the chosen
    // device.
    Task<void> resolveDeviceLimit(DeviceLimitReached limit);

    QString m_address;
    QString m_password;
    bool m_busy = false;
    QString m_addressError;
    QString m_passwordError;
};

} // namespace zm::auth
