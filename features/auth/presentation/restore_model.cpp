#include "features/auth/presentation/restore_model.h"

#include "core/network/api/api_exception.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/device_sheet.h"
#include "features/auth/presentation/sign_in_service.h"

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
    std::exception_ptr failure;
    try {
        // Sent as typed: the authentication API trims it, nothing else does.
        co_await service->restore(m_key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page.stale())
        co_return;
    if (!failure) {
        navigator().go(QStringLiteral("/home"));
        co_return;
    }
    std::optional<DeviceLimitReached> limit;
    try {
        std::rethrow_exception(failure);
    } catch (const DeviceLimitReached& caught) {
        limit.emplace(caught);
    } catch (const ApiException& error) {
        setError(error.code() == 42902 ? QStringLiteral("尝试次数过多，请稍后再试") : error.message());
        co_return;
    } catch (...) {
        setError(kOffline);
        co_return;
    }
    co_await resolveDeviceLimit(*limit);
}

Task<void> RestoreModel::resolveDeviceLimit(DeviceLimitReached limit) {
    const auto page = alive();
    if (limit.restoreTicket().isEmpty() || limit.devices().empty()) {
        setError(limit.message());
        co_return;
    }
    const auto chosen = co_await pickDeviceToRemove(overlays(), limit.devices(), limit.deviceLimit());
    if (page.stale())
        co_return;
    if (!chosen || chosen->isEmpty()) {
        setError(limit.message());
        co_return;
    }
    const auto service = container().read(signInServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->replaceDevice(limit.restoreTicket(), *chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page.stale())
        co_return;
    if (!failure) {
        navigator().go(QStringLiteral("/home"));
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        setError(error.message());
    } catch (...) {
        // Not left blank: the screen's own text for every other failure.
        setError(kOffline);
    }
}

} // namespace zm::auth
