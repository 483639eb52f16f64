#include "features/auth/presentation/restore_model.h"

#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/sign_in_steps.h"
#include "features/auth/state/sign_in_service.h"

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
    // Callables handed to awaited calls are named first: GCC 12 can destroy
    // a std::function made inside the awaited expression twice.
    const std::function<Task<void>()> request = [&] { return service->restore(m_key); };
    const auto failure = co_await signInThenHome(page, navigator(), request);
    if (page.stale() || !failure)
        co_return;
    // Not left blank: the screen's own text for every other failure.
    const OtherFailureText offline = [](std::exception_ptr) { return kOffline; };
    if (auto limit = deviceLimitOf(failure.error)) {
        const std::function<void(const QString&)> show = [this](const QString& text) { setError(text); };
        co_await resolveDeviceLimit(scope(), page, std::move(*limit), show, offline);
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

#include "moc_restore_model.cpp"
