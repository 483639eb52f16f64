/*
 * Checks both fields, asks for the invitation hint and registers, then turns a failure into the
 * form's message. attempt runs registration through signInThenHome while the busy flag is up. An
 * address the service reports as taken sets m_alreadyRegistered, which toLogin reads to hand the
 * address on to the sign-in page.
 */
#include "features/auth/presentation/register_model.h"

#include "core/ui/routes.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/replace_page.h"
#include "features/auth/presentation/sign_in_steps.h"
#include "features/auth/rules/credential_rules.h"

namespace zm::auth {

RegisterModel::RegisterModel(const ui::PageScope& scope)
    : CredentialsModel(scope, QStringLiteral("register")) {}

void RegisterModel::setRepetition(const QString& repetition) {
    if (std::exchange(m_repetition, repetition) != repetition)
        emit repetitionChanged();
}

// Signals on every call, because attempt writes the two field errors straight into their members
// and relies on this signal to announce them.
void RegisterModel::setFormError(const QString& text, bool alreadyRegistered) {
    m_formError = text;
    m_alreadyRegistered = alreadyRegistered;
    emit errorsChanged();
}

void RegisterModel::toLogin() {
    if (busy())
        return;
    replacePage(navigator(), routes::kLogin,
                m_alreadyRegistered ? QVariant(address().trimmed()) : QVariant());
}

Task<void> RegisterModel::attempt() {
    const auto addressCheck = addressProblem(address());
    const auto passwordCheck = passwordProblem(password(), m_repetition);
    m_addressError = addressCheck.value_or(QString());
    m_passwordError = passwordCheck.value_or(QString());
    setFormError(QString());
    if (addressCheck || passwordCheck)
        co_return;

    const auto page = alive();
    BusyScope busy(page, [this](bool on) { setBusy(on); });
    const auto service = container().read(signInServiceProvider);
    // Named first: GCC 12 can destroy a std::function made inside the
    // awaited expression twice.
    const std::function<Task<void>()> request = [&] { return registration(page, service); };
    const auto failure = co_await signInThenHome(page, navigator(), request);
    if (!failure)
        co_return;
    // Set by the callback while failureText runs, so it has to be read after that call; it stays
    // false when the callback is not reached.
    bool taken = false;
    const QString text = failureText(
        failure.error,
        [&taken](const ApiException& error) {
            taken = error.code() == 40909;
            if (taken)
                return QStringLiteral("这个地址已经注册过了，请直接登录。");
            if (error.code() == 42901)
                return QStringLiteral("操作太频繁，请稍后再试");
            return error.message();
        },
        loggedFailureCopy(QStringLiteral("register")));
    if (!page.stale())
        setFormError(text, taken);
}

Task<void> RegisterModel::registration(Liveness::Guard page, std::shared_ptr<SignInService> service) {
    co_await service->inviteHint();
    // The page may have closed during the hint; address() and password() below belong to it, so no
    // registration is sent then.
    if (page.stale())
        co_return;
    co_await service->registerWithAddress(address().trimmed(), password());
}

} // namespace zm::auth

#include "moc_register_model.cpp"
