#include "features/auth/presentation/register_model.h"

#include "core/log/client_log.h"
#include "core/network/api/api_exception.h"
#include "core/ui/ui_providers.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/replace_page.h"
#include "features/auth/presentation/sign_in_service.h"
#include "features/auth/rules/auth_failure_copy.h"
#include "features/auth/rules/credential_rules.h"

namespace zm::auth {

void RegisterModel::setAddress(const QString& address) {
    if (std::exchange(m_address, address) != address)
        emit addressChanged();
}

void RegisterModel::setPassword(const QString& password) {
    if (std::exchange(m_password, password) != password)
        emit passwordChanged();
}

void RegisterModel::setRepetition(const QString& repetition) {
    if (std::exchange(m_repetition, repetition) != repetition)
        emit repetitionChanged();
}

void RegisterModel::setBusy(bool busy) {
    if (std::exchange(m_busy, busy) != busy)
        emit busyChanged();
}

void RegisterModel::setFormError(const QString& text, bool alreadyRegistered) {
    m_formError = text;
    m_alreadyRegistered = alreadyRegistered;
    emit errorsChanged();
}

void RegisterModel::submit() {
    // Enter in the repetition field does what the disabled button does.
    if (m_busy)
        return;
    launch(attempt(), QStringLiteral("register"));
}

void RegisterModel::paste() {
    const QString text = container().read(ui::clipboardProvider)->text().trimmed();
    if (!text.isEmpty())
        setAddress(text);
}

void RegisterModel::toLogin() {
    if (m_busy)
        return;
    replacePage(navigator(), QStringLiteral("/onboarding/login"),
                m_alreadyRegistered ? QVariant(m_address.trimmed()) : QVariant());
}

Task<void> RegisterModel::attempt() {
    const auto addressCheck = addressProblem(m_address);
    const auto passwordCheck = passwordProblem(m_password, m_repetition);
    m_addressError = addressCheck.value_or(QString());
    m_passwordError = passwordCheck.value_or(QString());
    setFormError(QString());
    if (addressCheck || passwordCheck)
        co_return;

    const auto page = alive();
    BusyScope busy(page, [this](bool on) { setBusy(on); });
    const auto service = container().read(signInServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->inviteHint();
        if (page.stale())
            co_return;
        co_await service->registerWithAddress(m_address.trimmed(), m_password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!page.stale())
            navigator().go(QStringLiteral("/home"));
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        if (page.stale())
            co_return;
        if (error.code() == 40909)
            setFormError(QStringLiteral("这个地址已经注册过了，请直接登录。"), true);
        else if (error.code() == 42901)
            setFormError(QStringLiteral("操作太频繁，请稍后再试"));
        else
            setFormError(error.message());
    } catch (...) {
        ClientLog::exception(QStringLiteral("register"), failure);
        if (!page.stale())
            setFormError(authFailureCopy(failure));
    }
}

} // namespace zm::auth
