#include "features/auth/presentation/restore_model.h"

#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/sign_in_service.h"
#include "features/auth/presentation/sign_in_steps.h"

namespace zm::auth {
namespace {

const QString kOffline = QStringLiteral("网络不可用，请稍后再试");

} // namespace

RestoreModel::RestoreModel(const ui::PageScope& scope)
    : PageModel(scope) {}

void RestoreModel::setKey(const QString& key) {
    if (std::exchange(m_key, key) != key)
        emit keyChanged();
}

void RestoreModel::setBusy(bool busy) {
    if (std::exchange(m_busy, busy) != busy)
        emit busyChanged();
}

void RestoreModel::setError(const QString& text) {
    if (std::exchange(m_error, text) != text)
        emit errorChanged();
}

void RestoreModel::submit() {
    if (m_busy)
        return;
    launch(attempt(), QStringLiteral("restore"));
}

Task<void> RestoreModel::attempt() {
    const auto page = alive();
    BusyScope busy(page, [this](bool on) { setBusy(on); });
    setError({});
    const auto service = container().read(signInServiceProvider);
    // Sent as typed: the authentication API trims it, nothing else does.
    const auto failure = co_await signInThenHome(page, navigator(), [&] { return service->restore(m_key); });
    if (page.stale() || !failure)
        co_return;
    // Not left blank: the screen's own text for every other failure.
    const auto offline = [](std::exception_ptr) { return kOffline; };
    if (auto limit = deviceLimitOf(failure.error)) {
        co_await resolveDeviceLimit(
            scope(), page, std::move(*limit), [this](const QString& text) { setError(text); }, offline);
        co_return;
    }
    setError(failureText(
        failure.error,
        [](const ApiException& error) {
            return error.code() == 42902 ? QStringLiteral("尝试次数过多，请稍后再试") : error.message();
        },
        offline));
}

} // namespace zm::auth
