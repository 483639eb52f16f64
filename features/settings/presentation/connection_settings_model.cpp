/*
 * Drives the connection settings screen: it shows the stored preferences as a QVariantMap and
 * writes changes through ConnectionPreferencesController. The four switches go through
 * saveSetting() and the protocol sheet through runChooseProtocol(); both end in save(), which lets
 * one change run at a time and reports its outcome. Coroutines take an alive() token before they
 * wait and stop if the page went stale meanwhile. The kill switch sheet gets a separate action
 * object that opens the system's VPN settings over the platform channel.
 */
#include "features/settings/presentation/connection_settings_model.h"

#include "core/async/detached.h"
#include "core/ui/overlay_host.h"

namespace zm::settings {

using connection::ConnectionPreferences;
using connection::ConnectionPreferencesController;
using connection::connectionPreferencesProvider;
using connection::ProtocolPreference;

namespace {

QUrl sheetUrl(const char* name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Settings/%1.qml").arg(QLatin1String(name)));
}

// The protocol goes out twice: its wire text identifies it and its label is for display.
QVariantMap toVariant(const ConnectionPreferences& preferences) {
    return {{QStringLiteral("protocol"), connection::wire(preferences.protocol())},
            {QStringLiteral("protocolLabel"), connection::label(preferences.protocol())},
            {QStringLiteral("reduceMotion"), preferences.reduceMotion()},
            {QStringLiteral("autoConnect"), preferences.autoConnect()},
            {QStringLiteral("autoRecover"), preferences.autoRecover()},
            {QStringLiteral("leakProtect"), preferences.leakProtect()}};
}

// The order of kProtocolPreferences is the order of the list. The sheet's answer is matched by
// wire text, so each entry carries it.
QVariantList protocolOptions() {
    QVariantList options;
    for (const ProtocolPreference protocol : connection::kProtocolPreferences)
        options.push_back(QVariantMap{{QStringLiteral("wire"), connection::wire(protocol)},
                                      {QStringLiteral("label"), connection::label(protocol)},
                                      {QStringLiteral("subtitle"), protocolSubtitle(protocol)}});
    return options;
}

} // namespace

// Without a default case, compilers can warn when a new protocol has no text here; the return
// after the switch covers values outside the enum.
QString protocolSubtitle(ProtocolPreference protocol) {
    switch (protocol) {
    case ProtocolPreference::auto_:
        return QStringLiteral("优先使用当前设备能连上的线路");
    case ProtocolPreference::vlessReality:
        return QStringLiteral("Reality：把流量伪装成访问普通网站，适合限制较严的网络");
    case ProtocolPreference::trojan:
        return QStringLiteral("Trojan：伪装成普通网页访问");
    case ProtocolPreference::shadowsocks2022:
        return QStringLiteral("Shadowsocks 2022：轻量代理");
    case ProtocolPreference::wireguard:
        return QStringLiteral("WireGuard：自建节点用的加密隧道");
    }
    return {};
}

// The reverse of wire(), found by comparing each known protocol. Unknown text gives none instead
// of a default, so a caller can tell it from a real choice.
std::optional<ProtocolPreference> protocolOfWire(const QString& text) {
    for (const ProtocolPreference protocol : connection::kProtocolPreferences)
        if (connection::wire(protocol) == text)
            return protocol;
    return std::nullopt;
}

ConnectionSettingsModel::ConnectionSettingsModel(const ui::PageScope& scope)
    : PageModel(scope) {
    m_preferences = bindAsync(
        container(), connectionPreferencesProvider,
        [](const ConnectionPreferences& preferences) { return toVariant(preferences); }, this);
}

ConnectionSettingsModel::~ConnectionSettingsModel() = default;

// The setter arrives as a member pointer, so the four switches share one path and differ only in
// setter and success text.
void ConnectionSettingsModel::saveSetting(Task<void> (ConnectionPreferencesController::*setter)(bool),
                                          bool value, const QString& successText) {
    // Drops the tap before a controller is fetched or a task launched. save() tests again because
    // the protocol choice reaches it after a wait.
    if (m_saving)
        return;
    const auto controller = container().notifier(connectionPreferencesProvider);
    launch(save([controller, setter, value] { return ((*controller).*setter)(value); }, successText),
           QStringLiteral("connection settings"));
}

void ConnectionSettingsModel::setReduceMotion(bool value) {
    saveSetting(&ConnectionPreferencesController::setReduceMotion, value, QStringLiteral("动画设置已保存"));
}

void ConnectionSettingsModel::setAutoConnect(bool value) {
    saveSetting(&ConnectionPreferencesController::setAutoConnect, value, QStringLiteral("自动连接已保存"));
}

void ConnectionSettingsModel::setAutoRecover(bool value) {
    saveSetting(&ConnectionPreferencesController::setAutoRecover, value, QStringLiteral("自动重连已保存"));
}

void ConnectionSettingsModel::setLeakProtect(bool value) {
    saveSetting(&ConnectionPreferencesController::setLeakProtect, value, QStringLiteral("断网保护已保存"));
}

// Runs one change with the saving flag held around it. The flag is set before the first wait, so a
// second call that starts meanwhile returns at once without running its action.
Task<void> ConnectionSettingsModel::save(std::function<Task<void>()> action, QString successText) {
    if (m_saving)
        co_return;
    setSaving(true);
    // Removes the message of an earlier failure, so it does not stand beside a new attempt.
    setError({});
    const auto page = alive();
    bool failed = false;
    try {
        co_await action();
    } catch (...) {
        // Only noted here, because the page must be tested for staleness before the error or the
        // snack is shown.
        failed = true;
    }
    // Leaving the screen lets the change finish in the controller.
    if (page.stale())
        co_return;
    // A failure stays on the page as its error text, while a success is a passing snack.
    if (failed)
        setError(QString::fromUtf8(kSaveFailed));
    else
        overlays().showSnack(successText);
    setSaving(false);
}

void ConnectionSettingsModel::chooseProtocol() {
    if (m_saving)
        return;
    launch(runChooseProtocol(), QStringLiteral("protocol choice"));
}

Task<void> ConnectionSettingsModel::runChooseProtocol() {
    // Read once before the sheet opens; the same value marks the current entry in the sheet and
    // later decides whether the choice is a change.
    const ProtocolPreference current =
        connection::preferencesOrDefaults(container().read(connectionPreferencesProvider)).protocol();
    ui::OverlayEntry* sheet = overlays().openSheet(sheetUrl("ProtocolSheet"),
                                                   {{QStringLiteral("current"), connection::wire(current)},
                                                    {QStringLiteral("options"), protocolOptions()}},
                                                   {.dragHandle = true});
    // The sheet can stay open for long, so the token is taken before waiting and tested before the
    // model is used again.
    const auto page = alive();
    const QVariant chosen = co_await sheet->completion().wait();
    if (page.stale())
        co_return;
    const auto value = protocolOfWire(chosen.toString());
    // An answer that names no known protocol, or the one already in use, ends here without a save
    // or a message.
    if (!value || *value == current)
        co_return;
    const auto controller = container().notifier(connectionPreferencesProvider);
    // Named, not a temporary of the co_await expression: GCC 12 ends such
    // temporaries too early.
    std::function<Task<void>()> action = [controller, protocol = *value] {
        return controller->setProtocol(protocol);
    };
    // A switch may have started saving while the sheet was open; save() then returns at once and
    // this choice is not stored.
    co_await save(std::move(action), QStringLiteral("已保存。真正连接时会按这个偏好。"));
}

void ConnectionSettingsModel::killSwitchHelp() {
    // Created without a parent because the sheet, its later owner, does not exist until
    // openSheet() returns. From the setParent() call on, Qt deletes the action together with the
    // sheet.
    auto* action = new VpnSettingsAction(container().read(platformChannelProvider));
    ui::OverlayEntry* sheet = overlays().openSheet(
        sheetUrl("KillSwitchSheet"), {{QStringLiteral("action"), QVariant::fromValue<QObject*>(action)}},
        {.dragHandle = true});
    // The button's action goes with the sheet.
    action->setParent(sheet);
}

void ConnectionSettingsModel::reload() {
    (void)container().invalidate(connectionPreferencesProvider);
}

void ConnectionSettingsModel::setSaving(bool saving) {
    // exchange() stores the new value and returns the old one, so the signal is sent only on a
    // real change and its listeners already read the new state.
    if (std::exchange(m_saving, saving) != saving)
        emit savingChanged();
}

// Same pattern as setSaving(): clearing an error that is already empty sends no signal.
void ConnectionSettingsModel::setError(const QString& error) {
    if (std::exchange(m_error, error) != error)
        emit errorChanged();
}

VpnSettingsAction::VpnSettingsAction(std::shared_ptr<PlatformChannel> channel, QObject* parent)
    : QObject(parent)
    , m_channel(std::move(channel)) {}

// The channel is passed as a parameter, not captured, because parameters are kept in the
// coroutine's frame while captures would end with the temporary lambda. The call can therefore
// outlive this object, for instance when the sheet closes first.
void VpnSettingsAction::open() {
    // The answer does not matter and a host without a handler fails quietly.
    startDetached(
        [](std::shared_ptr<PlatformChannel> channel) -> Task<void> {
            co_await channel->invokeMethod(QStringLiteral("zomel/vpn"), QStringLiteral("openVpnSettings"));
        }(m_channel),
        [](std::exception_ptr) {});
}

} // namespace zm::settings

#include "moc_connection_settings_model.cpp"
