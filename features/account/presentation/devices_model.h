#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm {
class QmlAsyncValue;
class RefreshAction;
} // namespace zm

namespace zm::account {

// The devices screen: the devices signed in against the limit, and the
// removal of another device after the user confirms and the operating
// system verifies the user.
class DevicesModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // value: count ("n / limit"), devices (maps of id, name, current, ios,
    // lastSeen, created).
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    Q_PROPERTY(QObject* refresh READ refresh CONSTANT)
    Q_PROPERTY(QString removingId READ removingId NOTIFY stateChanged)
    Q_PROPERTY(bool removing READ removing NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit DevicesModel(const ui::PageScope& scope);

    QObject* devices() const;
    QObject* refresh() const;
    QString removingId() const { return m_removingId; }
    bool removing() const { return !m_removingId.isEmpty(); }
    QString error() const { return m_error; }

    // The app bar's refresh and the load error's retry; not during a removal.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void remove(const QString& deviceId);

    // What remove starts, for tests.
    Task<void> removal(QString deviceId);

signals:
    void stateChanged();

private:
    Task<void> pull();
    void setState(const QString& removingId, const QString& error);

    QmlAsyncValue* m_devices = nullptr;
    RefreshAction* m_refresh = nullptr;
    QString m_removingId;
    QString m_error;
};

inline const QUrl kRemoveDeviceDialogUrl{QStringLiteral("qrc:/qt/qml/Zomel/Account/RemoveDeviceDialog.qml")};

} // namespace zm::account
