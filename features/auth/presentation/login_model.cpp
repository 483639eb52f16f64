/*
 * Checks the address and password, then runs one sign-in and sorts its outcome. attempt writes the
 * field errors first, holds the busy flag while the request runs or the device sheet is open, and
 * ends silently when signInThenHome reports no failure. A device limit goes to resolveDeviceLimit;
 * other failures become text under the password. The page guard is asked before a failure is
 * shown.
 */
#include "features/auth/presentation/login_model.h"

#include "core/ui/routes.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/replace_page.h"
#include "features/auth/presentation/sign_in_steps.h"
#include "features/auth/rules/credential_rules.h"
#include "features/auth/state/sign_in_service.h"

namespace zm::auth {
namespace {

QString loginCodeText(const ApiException& error) {
    switch (error.code()) {
    case 40113:
        return QStringLiteral("地址或密码错误");
    case 40305:
        return QStringLiteral("账户已停用，请联系客服");
    case 42901:
        return QStringLiteral("尝试次数过多，请稍后再试");
    default:
        return error.message();
    }
}

// Anything but a QString, such as the default empty variant, leaves the field empty.
QString startAddress(const QVariant& extra) {
    return extra.typeId() == QMetaType::QString ? extra.toString() : QString();
}

} // namespace

LoginModel::LoginModel(const ui::PageScope& scope, const QVariant& extra)
    : CredentialsModel(scope, QStringLiteral("login"), startAddress(extra)) {}

void LoginModel::setErrors(const QString& address, const QString& password) {
    if (m_addressError == address && m_passwordError == password)
        return;
    m_addressError = address;
    m_passwordError = password;
    emit errorsChanged();
}

void LoginModel::setPasswordError(const QString& text) {
    setErrors(m_addressError, text);
}

void LoginModel::forgotPassword() {
    if (!busy())
        pushPage(routes::kResetPassword, address().trimmed());
}

void LoginModel::toRegistration() {
    if (!busy())
        replacePage(navigator(), routes::kRegister);
}

Task<void> LoginModel::attempt() {
    const auto problem = addressProblem(address());
    // Both errors are written even when the input is fine, which clears those of the last attempt.
    // With a bad address and no password only the address is reported.
    setErrors(problem.value_or(QString()),
              !problem && password().isEmpty() ? QStringLiteral("请输入密码") : QString());
    if (problem || password().isEmpty())
        co_return;

    const auto page = alive();
    // Made only after the checks, so refused input never shows as busy. It lives to the end of the
    // coroutine, so submit and the two links stay off while the sheet is open.
    BusyScope busy(page, [this](bool on) { setBusy(on); });
    const auto service = container().read(signInServiceProvider);
    // Callables handed to awaited calls are named first: GCC 12 can destroy
    // a std::function made inside the awaited expression twice.
    const std::function<Task<void>()> login = [&] {
        return service->loginWithPassword(address().trimmed(), password());
    };
    const auto failure = co_await signInThenHome(page, navigator(), login);
    if (!failure)
        co_return;
    // Taken out before failureText, since this failure asks for a choice rather than a message.
    if (auto limit = deviceLimitOf(failure.error)) {
        // The sheet is awaited here, after the failure was taken apart.
        if (!page.stale()) {
            const std::function<void(const QString&)> show = [this](const QString& text) {
                setPasswordError(text);
            };
            const OtherFailureText other = loggedFailureCopy(QStringLiteral("login.replace"));
            co_await resolveDeviceLimit(scope(), page, std::move(*limit), show, other);
        }
        co_return;
    }
    const QString text =
        failureText(failure.error, loginCodeText, loggedFailureCopy(QStringLiteral("login")));
    if (!page.stale())
        setPasswordError(text);
}

} // namespace zm::auth

#include "moc_login_model.cpp"
