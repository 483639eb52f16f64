#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "features/auth/presentation/credentials_model.h"
#endif

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zm::auth {

// The sign-in screen: a TRC20 address and a password, the device-limit step
// through the device sheet, and every failure under the password field.
class LoginModel : public zm::auth::CredentialsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    // `extra`: the address the field starts with (a text), or nothing.
    LoginModel(const ui::PageScope& scope, const QVariant& extra = {});

    QString addressError() const { return m_addressError; }
    QString passwordError() const { return m_passwordError; }

    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void toRegistration();

    Task<void> attempt() override;

signals:
    void errorsChanged();

private:
    void setErrors(const QString& address, const QString& password);
    void setPasswordError(const QString& text);

    QString m_addressError;
    QString m_passwordError;
};

} // namespace zm::auth
