/*
 * Shows the account's devices and removes one that is not the current device. The loaded list is
 * turned into maps for QML, and a removal looks its device up in that same value, so it acts on
 * what the screen shows. The confirmation, the platform's verification, the request and the reload
 * follow in that order. m_removingId is set from the confirmation to the end of a removal, and
 * while it is set reload, pull and further removals do nothing.
 */
#include "features/account/presentation/devices_model.h"

#include "core/state/qml/qml_value.h"
#include "core/views/refresh_action.h"
#include "features/account/data/account_labels.h"
#include "features/account/data/account_providers.h"
#include "features/session/state/session_controller.h"

#include <QVariantList>
#include <QVariantMap>

namespace zm::account {
namespace {

QVariant listView(const DeviceList& list) {
    QVariantList devices;
    for (const auto& device : list.devices) {
        devices.push_back(QVariantMap{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.displayName()},
            {QStringLiteral("current"), device.isCurrent},
            {QStringLiteral("ios"), device.platform == QStringLiteral("IOS")},
            {QStringLiteral("lastSeen"), QStringLiteral("最近活跃 · ") + accountDateLabel(device.lastSeenAt)},
            {QStringLiteral("created"), QStringLiteral("登录时间 · ") + accountDateLabel(device.createdAt)},
        });
    }
    // Two listed devices under a limit of five read "2 / 5".
    return QVariantMap{
        {QStringLiteral("count"), QStringLiteral("%1 / %2").arg(list.devices.size()).arg(list.deviceLimit)},
        {QStringLiteral("devices"), devices},
    };
}

} // namespace

DevicesModel::DevicesModel(const ui::PageScope& scope)
    : PageModel(scope) {
    m_devices = bindAsync(container(), devicesProvider, listView, this);
    m_refresh = new RefreshAction([this] { return pull(); }, this);
}

QObject* DevicesModel::devices() const {
    return m_devices;
}

QObject* DevicesModel::refresh() const {
    return m_refresh;
}

void DevicesModel::setState(const QString& removingId, const QString& error) {
    if (m_removingId == removingId && m_error == error)
        return;
    m_removingId = removingId;
    m_error = error;
    emit stateChanged();
}

void DevicesModel::reload() {
    if (!removing())
        container().invalidate(devicesProvider);
}

// Waits for the new list, unlike reload, so the refresh action can last until the list has arrived
// or failed.
Task<void> DevicesModel::pull() {
    if (removing())
        co_return;
    try {
        (void)co_await container().invalidate(devicesProvider);
    } catch (...) {
        // The list shows the error itself.
    }
}

void DevicesModel::remove(const QString& deviceId) {
    if (removing())
        return;
    launch(removal(deviceId), QStringLiteral("devices.remove"));
}

// The id is taken by value because the coroutine outlives the call that started it; a reference to
// the caller's text could dangle after the first wait.
Task<void> DevicesModel::removal(QString deviceId) {
    if (removing())
        co_return;
    QString name;
    // Starts as true so that an id missing from the list takes the same exit as the current
    // device. Only a listed device whose flag is false gets past the test below.
    bool current = true;
    for (const QVariant& entry : m_devices->value().toMap().value(QStringLiteral("devices")).toList()) {
        const QVariantMap device = entry.toMap();
        if (device.value(QStringLiteral("id")).toString() == deviceId) {
            name = device.value(QStringLiteral("name")).toString();
            current = device.value(QStringLiteral("current")).toBool();
        }
    }
    // The current device signs out on the account screen; unknown ids do nothing.
    if (current)
        co_return;

    const auto page = alive();
    // The app's container outlives this page: the invalidations after a
    // removal must happen even when the page has closed meanwhile.
    ProviderContainer& providers = container();
    auto* dialog = overlays().openDialog(
        kRemoveDeviceDialogUrl,
        {{QStringLiteral("message"),
          QStringLiteral("「") + name + QStringLiteral("」将退出当前账户。再次登录需要账户密钥。")}});
    const QVariant answer = co_await dialog->completion().wait();
    // removing() is asked again because another removal may have been confirmed while this dialog
    // was open.
    if (page.stale() || answer != QVariant(true) || removing())
        co_return;

    setState(deviceId, {});
    // Tells the catch block which half failed. While verifying, nothing has been sent, so the text
    // can say that the device was not removed. After that the outcome is open, as a failed reload
    // lands there too, and the text asks the user to check the list.
    enum class Stage { Verifying, Removing } stage = Stage::Verifying;
    QString error;
    try {
        const bool confirmed = co_await container().read(deviceRemovalAuthProvider)->confirmIdentity();
        if (page.stale())
            co_return;
        if (!confirmed) {
            error = QStringLiteral("身份验证未完成，设备未移除。");
        } else {
            stage = Stage::Removing;
            co_await providers.read(accountApiProvider)->removeDevice(deviceId);
            // The count is wrong until both are fetched again, whether or
            // not this screen is still open to show them.
            providers.invalidate(meProvider);
            auto fresh = providers.invalidate(devicesProvider);
            if (page.stale())
                co_return;
            (void)co_await fresh;
            if (page.stale())
                co_return;
            overlays().showSnack(QStringLiteral("设备已移除"));
        }
    } catch (...) {
        if (page.stale())
            co_return;
        error = stage == Stage::Verifying
                    ? QStringLiteral("无法进行身份验证，请确认已设置设备锁屏密码后重试。设备未移除。")
                    : QStringLiteral("暂时无法完成操作，请刷新设备列表核实后重试。");
    }
    // Reached after success, refusal and failure alike while the page is open: the empty id
    // unlocks reload and remove, and the error is empty only after a success.
    setState({}, error);
}

} // namespace zm::account

#include "moc_devices_model.cpp"
