#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/settings/presentation/platform_channel.h"
#endif

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zm::settings {

// The protocol sheet's subtitle of each preference.
QString protocolSubtitle(connection::ProtocolPreference protocol);
// The preference of a stored form; none for any other text.
std::optional<connection::ProtocolPreference> protocolOfWire(const QString& wire);

// Shows and changes the connection preferences, one change at a time, each
// confirmed by a snack message or reported by the error line.
class ConnectionSettingsModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // The preferences as {protocol, protocolLabel, reduceMotion, autoConnect,
    // autoRecover, leakProtect}.
    Q_PROPERTY(QObject* preferences READ preferences CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr auto kSaveFailed = "设置未保存，请重试。仍使用上次保存的设置。";

    explicit ConnectionSettingsModel(const ui::PageScope& scope);
    ~ConnectionSettingsModel() override;

    QObject* preferences() const { return m_preferences; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    Q_INVOKABLE void setReduceMotion(bool value);
    Q_INVOKABLE void setAutoConnect(bool value);
    Q_INVOKABLE void setAutoRecover(bool value);
    Q_INVOKABLE void setLeakProtect(bool value);
    Q_INVOKABLE void chooseProtocol();
    Q_INVOKABLE void killSwitchHelp();
    // Reads the preferences again after a failed read.
    Q_INVOKABLE void reload();

    // Runs one change: ignored while another is saving; the snack on
    // success, the error line on failure.
    Task<void> save(std::function<Task<void>()> action, QString successText);
    Task<void> runChooseProtocol();

signals:
    void savingChanged();
    void errorChanged();

private:
    void saveSetting(Task<void> (connection::ConnectionPreferencesController::*setter)(bool), bool value,
                     const QString& successText);
    void setSaving(bool saving);
    void setError(const QString& error);

    QmlAsyncValue* m_preferences = nullptr;
    bool m_saving = false;
    QString m_error;
};

// The guidance sheet's button: asks the host to open the system's VPN
// settings; the answer and every error are ignored.
class VpnSettingsAction : public QObject {
    Q_OBJECT
public:
    VpnSettingsAction(std::shared_ptr<PlatformChannel> channel, QObject* parent = nullptr);
    Q_INVOKABLE void open();

private:
    std::shared_ptr<PlatformChannel> m_channel;
};

} // namespace zm::settings
