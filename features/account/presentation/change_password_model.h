#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/async/guard.h"
#include "core/async/task.h"
#include "core/state/provider_container.h"
#include "core/ui/overlay_host.h"
#endif

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zm::account {

// The change-password dialog: the old password, the new one and its
// repetition; closes its entry with true once the service took the change.
class ChangePasswordModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString repetition READ repetition WRITE setRepetition NOTIFY fieldsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    explicit ChangePasswordModel(ProviderContainer& container, QObject* parent = nullptr);

    QString oldPassword() const { return m_old; }
    QString newPassword() const { return m_new; }
    QString repetition() const { return m_repetition; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    void setOldPassword(const QString& text);
    void setNewPassword(const QString& text);
    void setRepetition(const QString& text);
    void setEntry(ui::OverlayEntry* entry) { m_entry = entry; }

    // "保存" and Enter in the repetition field; nothing while saving, since
    // a second change would really be sent.
    Q_INVOKABLE void submit();
    Task<void> save();

signals:
    void fieldsChanged();
    void stateChanged();

private:
    void setState(bool saving, const QString& error);

    ProviderContainer& m_container;
    QPointer<ui::OverlayEntry> m_entry;
    Liveness m_liveness;
    QString m_old;
    QString m_new;
    QString m_repetition;
    bool m_saving = false;
    QString m_error;
};

} // namespace zm::account
