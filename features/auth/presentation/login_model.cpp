#include "features/auth/presentation/login_model.h"

#include "core/log/client_log.h"
#include "core/network/api/api_exception.h"
#include "core/ui/ui_providers.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/device_sheet.h"
#include "features/auth/presentation/replace_page.h"
#include "features/auth/presentation/sign_in_service.h"
#include "features/auth/rules/auth_failure_copy.h"
#include "features/auth/rules/credential_rules.h"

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

} // namespace

LoginModel::LoginModel(const ui::PageScope& scope, const QVariant& extra)
    : PageModel(scope) {
    if (extra.typeId() == QMetaType::QString)
        m_address = extra.toString();
}

void LoginModel::setAddress(const QString& address) {
    if (std::exchange(m_address, address) != address)
        emit addressChanged();
}

void LoginModel::setPassword(const QString& password) {
    if (std::exchange(m_password, password) != password)
        emit passwordChanged();
}

void LoginModel::setBusy(bool busy) {
    if (std::exchange(m_busy, busy) != busy)
        emit busyChanged();
}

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

void LoginModel::submit() {
    // Enter in the password field does what the disabled button does.
    if (m_busy)
        return;
    launch(attempt(), QStringLiteral("login"));
}

void LoginModel::paste() {
    const QString text = container().read(ui::clipboardProvider)->text().trimmed();
    if (!text.isEmpty())
        setAddress(text);
}

void LoginModel::forgotPassword() {
    if (!m_busy)
        (void)navigator().push(QStringLiteral("/onboarding/reset"), m_address.trimmed());
}

void LoginModel::toRegistration() {
    if (!m_busy)
        replacePage(navigator(), QStringLiteral("/onboarding/register"));
}

Task<void> LoginModel::attempt() {
    const auto problem = addressProblem(m_address);
    setErrors(problem.value_or(QString()),
              !problem && m_password.isEmpty() ? QStringLiteral("请输入密码") : QString());
    if (problem || m_password.isEmpty())
        co_return;

    const auto page = alive();
    BusyScope busy(page, [this](bool on) { setBusy(on); });
    const auto service = container().read(signInServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->loginWithPassword(m_address.trimmed(), m_password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!page.stale())
            navigator().go(QStringLiteral("/home"));
        co_return;
    }
    std::optional<DeviceLimitReached> limit;
    try {
        std::rethrow_exception(failure);
    } catch (const DeviceLimitReached& caught) {
        // Resolved below: the sheet is awaited, which a handler cannot do.
        limit.emplace(caught);
    } catch (const ApiException& error) {
        if (!page.stale())
            setPasswordError(loginCodeText(error));
        co_return;
    } catch (...) {
        ClientLog::exception(QStringLiteral("login"), failure);
        if (!page.stale())
            setPasswordError(authFailureCopy(failure));
        co_return;
    }
    if (page.stale())
        co_return;
    co_await resolveDeviceLimit(*limit);
}

Task<void> LoginModel::resolveDeviceLimit(DeviceLimitReached limit) {
    const auto page = alive();
    if (limit.restoreTicket().isEmpty() || limit.devices().empty()) {
        setPasswordError(limit.message());
        co_return;
    }
    const auto chosen = co_await pickDeviceToRemove(overlays(), limit.devices(), limit.deviceLimit());
    if (page.stale())
        co_return;
    if (!chosen || chosen->isEmpty()) {
        setPasswordError(limit.message());
        co_return;
    }
    const auto service = container().read(signInServiceProvider);
    std::exception_ptr replaceFailure;
    try {
        co_await service->replaceDevice(limit.restoreTicket(), *chosen);
    } catch (...) {
        replaceFailure = std::current_exception();
    }
    if (!replaceFailure) {
        if (!page.stale())
            navigator().go(QStringLiteral("/home"));
        co_return;
    }
    try {
        std::rethrow_exception(replaceFailure);
    } catch (const ApiException& error) {
        if (!page.stale())
            setPasswordError(error.message());
    } catch (...) {
        ClientLog::exception(QStringLiteral("login.replace"), replaceFailure);
        if (!page.stale())
            setPasswordError(authFailureCopy(replaceFailure));
    }
}

} // namespace zm::auth
