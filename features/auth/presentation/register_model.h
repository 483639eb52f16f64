#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "features/auth/presentation/credentials_model.h"
#include "features/auth/state/sign_in_service.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::auth {

// The registration screen: the user's own TRC20 address as the account and
// a new password with its repetition. Service failures show in the footer.
class RegisterModel : public zm::auth::CredentialsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString repetition READ repetition WRITE setRepetition NOTIFY repetitionChanged)
    Q_PROPERTY(bool alreadyRegistered READ alreadyRegistered NOTIFY errorsChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY errorsChanged)

public:
    explicit RegisterModel(const ui::PageScope& scope);

    QString repetition() const { return m_repetition; }
    bool alreadyRegistered() const { return m_alreadyRegistered; }
    QString addressError() const { return m_addressError; }
    QString passwordError() const { return m_passwordError; }
    QString formError() const { return m_formError; }
    void setRepetition(const QString& repetition);

    // To the sign-in screen, with the address once the service said it is
    // taken.
    Q_INVOKABLE void toLogin();

    Task<void> attempt() override;

signals:
    void repetitionChanged();
    void errorsChanged();

private:
    void setFormError(const QString& text, bool alreadyRegistered = false);
    // The invitation hint, then the registration itself.
    Task<void> registration(Liveness::Guard page, std::shared_ptr<SignInService> service);

    QString m_repetition;
    bool m_alreadyRegistered = false;
    QString m_addressError;
    QString m_passwordError;
    QString m_formError;
};

} // namespace zm::auth
