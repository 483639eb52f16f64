#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::auth {

// What the sign-in and registration screens share: a TRC20 address that can
// be pasted, a password, and one attempt at a time.
class CredentialsModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    bool busy() const { return m_busy; }
    QString address() const { return m_address; }
    QString password() const { return m_password; }
    void setAddress(const QString& address) { update(m_address, address, &CredentialsModel::addressChanged); }
    void setPassword(const QString& password) {
        update(m_password, password, &CredentialsModel::passwordChanged);
    }

    // The button and Enter in the last field; does nothing while an attempt
    // runs.
    Q_INVOKABLE void submit();
    // The clipboard's text, trimmed, becomes the address when there is one.
    Q_INVOKABLE void paste();

    // One attempt, for tests: what submit starts.
    virtual Task<void> attempt() = 0;

signals:
    void addressChanged();
    void passwordChanged();
    void busyChanged();

protected:
    // `label` names the attempts in the log.
    CredentialsModel(const ui::PageScope& scope, QString label, QString address = {});

    void setBusy(bool busy) { update(m_busy, busy, &CredentialsModel::busyChanged); }

private:
    // Stores the value, and says so when it differs.
    template <typename T> void update(T& field, const T& value, void (CredentialsModel::*changed)()) {
        if (std::exchange(field, value) != value)
            emit(this->*changed)();
    }

    QString m_label;
    QString m_address;
    QString m_password;
    bool m_busy = false;
};

} // namespace zm::auth
