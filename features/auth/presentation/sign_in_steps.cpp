/*
 * Runs a sign-in request, turns its exception into a value, and derives from it either a screen
 * text or a second step. signInThenHome keeps the failure or goes home; deviceLimitOf and
 * failureText rethrow that failure later to sort it by type. resolveDeviceLimit asks which device
 * to remove and sends the replacement through signInThenHome again. The page guard is tested after
 * an await, before navigating or showing a text, because the screen can close while the coroutine
 * is suspended.
 */
#include "features/auth/presentation/sign_in_steps.h"

#include "core/log/client_log.h"
#include "core/ui/routes.h"
#include "features/auth/presentation/device_sheet.h"
#include "features/auth/rules/auth_failure_copy.h"
#include "features/auth/state/sign_in_service.h"

namespace zm::auth {

Task<RequestFailure> signInThenHome(Liveness::Guard page, ui::Navigator& navigator,
                                    std::function<Task<void>()> request) {
    RequestFailure failure;
    try {
        co_await request();
    } catch (...) {
        failure.error = std::current_exception();
    }
    if (!failure && !page.stale())
        goHome(navigator);
    co_return failure;
}

void goHome(ui::Navigator& navigator) {
    if (navigator.location() != routes::kHome)
        navigator.go(routes::kHome);
}

// Call it with a non-null failure only, as std::rethrow_exception requires; test the
// RequestFailure first.
QString failureText(std::exception_ptr failure, const std::function<QString(const ApiException&)>& refusal,
                    const OtherFailureText& other) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return refusal(error);
    } catch (...) {
        return other(failure);
    }
}

OtherFailureText loggedFailureCopy(QString label) {
    return [label = std::move(label)](std::exception_ptr failure) {
        ClientLog::exception(label, failure);
        return authFailureCopy(failure);
    };
}

std::optional<DeviceLimitReached> deviceLimitOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DeviceLimitReached& limit) {
        return limit;
    } catch (...) {
        return std::nullopt;
    }
}

Task<void> resolveDeviceLimit(ui::PageScope scope, Liveness::Guard page, DeviceLimitReached limit,
                              std::function<void(const QString&)> show, OtherFailureText other) {
    // Without a ticket the replacement cannot be sent, and without devices there is nothing to
    // pick, so the limit's own message ends the step.
    if (limit.restoreTicket().isEmpty() || limit.devices().empty()) {
        show(limit.message());
        co_return;
    }
    const auto chosen = co_await pickDeviceToRemove(*scope.overlays, limit.devices(), limit.deviceLimit());
    if (page.stale())
        co_return;
    if (!chosen || chosen->isEmpty()) {
        show(limit.message());
        co_return;
    }
    const auto service = scope.container->read(signInServiceProvider);
    // Named first: GCC 12 can destroy a std::function made inside the
    // awaited expression twice.
    const std::function<Task<void>()> replace = [&] {
        // The captured references stay valid during the request because service, limit and chosen
        // live in this coroutine's frame until it ends.
        return service->replaceDevice(limit.restoreTicket(), *chosen);
    };
    const auto failure = co_await signInThenHome(page, *scope.navigator, replace);
    if (!failure)
        co_return;
    // Built even when the page has closed, so an `other` that logs, such as loggedFailureCopy's,
    // still does; only showing the text depends on the page.
    const QString text = failureText(
        failure.error, [](const ApiException& error) { return error.message(); }, other);
    if (!page.stale())
        show(text);
}

} // namespace zm::auth
