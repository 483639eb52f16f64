/*
 * Drives the account screen: it exposes the account summary to QML and runs the sign-out and the
 * password change as coroutines launched by invokable methods. Both flows open a dialog, wait for
 * its answer and go on only when it is true. Each takes a guard from alive() first and tests it
 * after waiting, since the page may close while a dialog or a request is pending. The sign-out
 * leaves its steps to the object from accountSignOutProvider and reports through setState.
 */
#include "features/account/presentation/account_model.h"

#include "core/state/qml/qml_value.h"
#include "core/ui/ui_providers.h"
#include "features/account/presentation/account_sign_out.h"
#include "features/account/presentation/change_password_model.h"
#include "features/session/state/session_controller.h"

#include <QVariantMap>

namespace zm::account {
namespace {

// Absent fields become an empty text or false, so an unknown backup state counts as not
// acknowledged.
QVariant accountView(const session::AccountSummary& me) {
    return QVariantMap{
        {QStringLiteral("loginAddress"), me.loginAddress.value_or(QString())},
        {QStringLiteral("accountNo"), me.accountNo.value_or(QString())},
        {QStringLiteral("backupAcknowledged"), me.backupAcknowledged.value_or(false)},
        {QStringLiteral("active"), me.status == QLatin1String("ACTIVE")},
    };
}

// The address account is tested first, so its text wins whatever the backup flag says: it comes
// back with a password, not with an account key.
QString confirmationText(bool backupAcknowledged, bool addressAccount) {
    if (addressAccount)
        return QStringLiteral("退出将断开当前连接并注销本设备。再次使用需要用你的地址和密码登录。");
    if (backupAcknowledged)
        return QStringLiteral("退出将断开当前连接并注销本设备。再次使用需要输入你保存的账户密钥。");
    return QStringLiteral(
        "你还没有确认备份。退出后只能用账户密钥找回账户，请先确认已保存。退出还会断开当前连接。");
}

} // namespace

AccountModel::AccountModel(const ui::PageScope& scope)
    : PageModel(scope) {
    m_me = bindAsync(container(), accountSummaryProvider, accountView, this);
}

QObject* AccountModel::me() const {
    return m_me;
}

void AccountModel::setState(bool signingOut, const QString& error) {
    if (m_signingOut == signingOut && m_error == error)
        return;
    m_signingOut = signingOut;
    m_error = error;
    emit stateChanged();
}

void AccountModel::copyAccount(const QString& value, const QString& label) {
    const QString name = label.isEmpty() ? QStringLiteral("账户号") : label;
    if (container().read(ui::clipboardProvider)->setText(value))
        overlays().showSnack(name + QStringLiteral("已复制"));
    else
        overlays().showSnack(QStringLiteral("复制失败，请长按") + name + QStringLiteral("复制"));
}

void AccountModel::logout(bool backupAcknowledged, bool addressAccount) {
    if (m_signingOut)
        return;
    launch(signOutFlow(backupAcknowledged, addressAccount), QStringLiteral("account.logout"));
}

void AccountModel::changePassword() {
    launch(changePasswordFlow(), QStringLiteral("account.password"));
}

void AccountModel::retry() {
    container().invalidate(meProvider);
}

Task<void> AccountModel::signOutFlow(bool backupAcknowledged, bool addressAccount) {
    const auto page = alive();
    auto* dialog = overlays().openDialog(
        kSignOutDialogUrl, {{QStringLiteral("message"), confirmationText(backupAcknowledged, addressAccount)},
                            {QStringLiteral("confirmText"), !addressAccount && !backupAcknowledged
                                                                ? QStringLiteral("已保存密钥，退出")
                                                                : QStringLiteral("确认退出")}});
    const QVariant answer = co_await dialog->completion().wait();
    // m_signingOut is set only after a confirmation, so logout's own test does not stop a second
    // dialog from opening. This second test keeps two confirmed dialogs from running the steps
    // twice.
    if (page.stale() || answer != QVariant(true) || m_signingOut)
        co_return;
    setState(true, {});
    const auto steps = container().read(accountSignOutProvider);
    bool failed = false;
    try {
        // The controller goes first: it disconnects a live tunnel and returns
        // a leased line before the session that leased it is gone.
        steps->resetConnection();
        co_await steps->disconnectEngine();
        co_await steps->logoutDevice();
        co_await steps->signOut();
        if (!page.stale())
            steps->dropAccountData();
    } catch (...) {
        // A step that throws skips the ones after it: if logoutDevice fails, signOut is not
        // reached and the stored session stays for another attempt.
        failed = true;
    }
    if (page.stale())
        co_return;
    setState(false,
             failed ? QStringLiteral("退出未完成，请检查网络后重试。账户仍保留在本设备。") : QString());
}

Task<void> AccountModel::changePasswordFlow() {
    const auto page = alive();
    auto* model = new ChangePasswordModel(container());
    auto* dialog = overlays().openDialog(kChangePasswordDialogUrl,
                                         {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
    // The model was made without a parent; from here the dialog owns it and deletes it with
    // itself. The entry set next lets the model close the dialog with true, which is the answer
    // awaited below.
    model->setParent(dialog);
    model->setEntry(dialog);
    const QVariant answer = co_await dialog->completion().wait();
    if (!page.stale() && answer == QVariant(true))
        overlays().showSnack(QStringLiteral("密码已修改"));
}

} // namespace zm::account

#include "moc_account_model.cpp"
