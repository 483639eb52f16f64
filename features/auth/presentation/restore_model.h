#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::auth {

// The restore screen: the account key as typed, the device-limit step
// through the device sheet, and every failure under the key field.
class RestoreModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit RestoreModel(const ui::PageScope& scope);

    QString key() const { return m_key; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    void setKey(const QString& key);

    // The button and Enter in the key field; does nothing while a restore
    // runs, so Enter cannot start a second one.
    Q_INVOKABLE void submit();

    // One attempt, for tests: what submit starts.
    Task<void> attempt();

signals:
    void keyChanged();
    void busyChanged();
    void errorChanged();

private:
    void setBusy(bool busy);
    void setError(const QString& text);

    QString m_key;
    bool m_busy = false;
    QString m_error;
};

} // namespace zm::auth
