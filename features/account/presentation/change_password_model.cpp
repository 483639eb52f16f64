/*
 * Holds the dialog's three texts and sends the password change. submit starts save as a detached
 * coroutine, which checks the new password locally, calls the sign-in service and reports through
 * setState. A guard taken before the request tells save afterwards whether the model still exists,
 * as the dialog that owns it may close meanwhile.
 */
#include "features/account/presentation/change_password_model.h"

#include "core/async/detached.h"
#include "core/network/api/api_exception.h"
#include "features/auth/rules/credential_rules.h"
#include "features/auth/state/sign_in_service.h"

#include <optional>

namespace zm::account {

ChangePasswordModel::ChangePasswordModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container) {}

void ChangePasswordModel::setOldPassword(const QString& text) {
    // std::exchange stores the new text and returns the former one, so writing the same value back
    // emits nothing and cannot set off a binding loop.
    if (std::exchange(m_old, text) != text)
        emit fieldsChanged();
}

void ChangePasswordModel::setNewPassword(const QString& text) {
    if (std::exchange(m_new, text) != text)
        emit fieldsChanged();
}

void ChangePasswordModel::setRepetition(const QString& text) {
    if (std::exchange(m_repetition, text) != text)
        emit fieldsChanged();
}

void ChangePasswordModel::setState(bool saving, const QString& error) {
    if (m_saving == saving && m_error == error)
        return;
    m_saving = saving;
    m_error = error;
    emit stateChanged();
}

void ChangePasswordModel::submit() {
    if (m_saving)
        return;
    startDetached(save(), QStringLiteral("account.password"));
}

Task<void> ChangePasswordModel::save() {
    // A problem found here ends the attempt before saving is set or a request is made.
    if (const auto problem = auth::passwordProblem(m_new, m_repetition)) {
        setState(false, *problem);
        co_return;
    }
    const auto dialog = m_liveness.guard();
    setState(true, {});
    const auto service = m_container.read(auth::signInServiceProvider);
    // Success is the absence of an error, never an empty text.
    std::optional<QString> error;
    try {
        co_await service->changePassword(m_old, m_new);
    } catch (const ApiException& failure) {
        error = failure.code() == 40113 ? QStringLiteral("原密码不对") : failure.message();
    } catch (...) {
        error = QStringLiteral("网络不可用，请稍后再试");
    }
    if (dialog.stale())
        co_return;
    setState(false, error.value_or(QString()));
    // m_entry turns null by itself when the dialog is destroyed. The state is set before the
    // close, because closing can delete the dialog and this model with it.
    if (!error && m_entry)
        m_entry->close(true);
}

} // namespace zm::account

#include "moc_change_password_model.cpp"
