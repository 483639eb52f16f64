#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm {
class QmlAsyncValue;
}

namespace zm::account {

// The account screen: how the account signs in, whether it is active, the
// password change of an address account and the sign-out of this device.
class AccountModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // value: loginAddress, accountNo, backupAcknowledged, active.
    Q_PROPERTY(QObject* me READ me CONSTANT)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit AccountModel(const ui::PageScope& scope);

    QObject* me() const;
    bool signingOut() const { return m_signingOut; }
    QString error() const { return m_error; }

    // Copies a value; `label` names it in the snack ("账户号" when empty).
    Q_INVOKABLE void copyAccount(const QString& value, const QString& label = {});
    Q_INVOKABLE void logout(bool backupAcknowledged, bool addressAccount);
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void retry();

    // What logout starts, for tests.
    Task<void> signOutFlow(bool backupAcknowledged, bool addressAccount);
    Task<void> changePasswordFlow();

signals:
    void stateChanged();

private:
    void setState(bool signingOut, const QString& error);

    QmlAsyncValue* m_me = nullptr;
    bool m_signingOut = false;
    QString m_error;
};

inline const QUrl kSignOutDialogUrl{QStringLiteral("qrc:/qt/qml/Zomel/Account/SignOutDialog.qml")};
inline const QUrl kChangePasswordDialogUrl{
    QStringLiteral("qrc:/qt/qml/Zomel/Account/ChangePasswordDialog.qml")};

} // namespace zm::account
