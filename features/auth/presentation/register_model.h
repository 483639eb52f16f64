#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

namespace zm::auth {

// The registration screen: the user's own TRC20 address as the account and
// a new password with its repetition. Service failures show in the footer.
class RegisterModel : public ui::PageModel {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString repetition READ repetition WRITE setRepetition NOTIFY repetitionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool alreadyRegistered READ alreadyRegistered NOTIFY errorsChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY errorsChanged)

public:
    using PageModel::PageModel;

    QString address() const { return m_address; }
    QString password() const { return m_password; }
    QString repetition() const { return m_repetition; }
    bool busy() const { return m_busy; }
    bool alreadyRegistered() const { return m_alreadyRegistered; }
    QString addressError() const { return m_addressError; }
    QString passwordError() const { return m_passwordError; }
    QString formError() const { return m_formError; }
    void setAddress(const QString& address);
    void setPassword(const QString& password);
    void setRepetition(const QString& repetition);

    // The button and Enter in the repetition field; does nothing while an
    // attempt runs.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void paste();
    // To the sign-in screen, with the address once the service said it is
    // taken.
    Q_INVOKABLE void toLogin();

    // One attempt, for tests: what submit starts.
    Task<void> attempt();

signals:
    void addressChanged();
    void passwordChanged();
    void repetitionChanged();
    void busyChanged();
    void errorsChanged();

private:
    void setBusy(bool busy);
    void setFormError(const QString& text, bool alreadyRegistered = false);

    QString m_address;
    QString m_password;
    QString m_repetition;
    bool m_busy = false;
    bool m_alreadyRegistered = false;
    QString m_addressError;
    QString m_passwordError;
    QString m_formError;
};

} // namespace zm::auth
