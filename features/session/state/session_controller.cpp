/*
 * Owns the signed-in session and the providers around it. The session store is the source: build()
 * reads it at the start, and each sign-in operation lets AuthApi do its work and then publishes
 * what the store holds. Sign-out and a loss reported by the API client both run the reset hooks
 * before the session is set to none. Separately, the "/v1/me" JSON flows through meProvider into
 * accountSummaryProvider, which parses it.
 */
#include "features/session/state/session_controller.h"

#include "core/async/detached.h"
#include "core/network/api/api_client.h"
#include "core/network/api/api_client_provider.h"
#include "core/providers/core_providers.h"
#include "features/session/state/session_reset_hooks.h"

namespace zm {

// Starts with no steps and no engine callback, so resets do nothing beyond the session until hooks
// are filled in.
const Provider<SessionResetHooks> sessionResetHooksProvider{
    [](Ref&) { return std::make_shared<SessionResetHooks>(); }, {.name = "sessionResetHooksProvider"}};

const AsyncNotifierProvider<SessionController> sessionProvider{ProviderOptions{.name = "sessionProvider"}};

const Provider<AuthApi> authApiProvider{[](Ref& ref) {
                                            return std::make_shared<AuthApi>(ref.watch(apiClientProvider),
                                                                             ref.watch(deviceKeyProvider),
                                                                             ref.watch(sessionStoreProvider));
                                        },
                                        {.name = "authApiProvider"}};

const AsyncProvider<std::optional<InviteHint>> inviteHintProvider{
    [](Ref&) -> Task<std::optional<InviteHint>> { co_return std::nullopt; }, {.name = "inviteHintProvider"}};

const AsyncProvider<json::Json> meProvider{[](Ref& ref) -> Task<json::Json> {
                                               const auto api = ref.watch(apiClientProvider);
                                               co_return co_await api->call(QStringLiteral("GET"),
                                                                            QStringLiteral("/v1/me"));
                                           },
                                           {.autoDispose = true, .name = "meProvider"}};

const ValueProvider<AsyncValue<session::AccountSummary>> accountSummaryProvider{
    [](Ref& ref) {
        using Summary = AsyncValue<session::AccountSummary>;
        const AsyncValue<json::Json> me = ref.watch(meProvider);
        // Stays in its default state when there is neither a value nor an error, and is then
        // returned as it is.
        Summary summary;
        // A value is tried before an error, so when both are present the summary is shown and the
        // error is not.
        if (const json::Json* value = me.valueOrNull())
            summary = Summary::data(session::AccountSummary::fromJson(*value));
        else if (me.hasError())
            summary = Summary::error(me.error());
        else
            return summary;
        // Keeps the value or error visible while a refetch runs, marked as reloading, so screens
        // need not fall back to an empty loading state.
        return me.isLoading() ? summary.reloading() : summary;
    },
    {.autoDispose = true, .name = "accountSummaryProvider"}};

Task<std::optional<Session>> SessionController::build(Ref& ref) {
    const auto store = ref.watch(sessionStoreProvider);
    const auto api = ref.read(apiClientProvider);

    // The callback belongs to this build: once it is disposed, a late report
    // changes nothing.
    const quint64 ticket = api->setOnSessionLost([this, build = ref](int) {
        if (!build.disposed())
            sessionLost(build);
    });
    // The weak pointer keeps this cleanup from prolonging the client's life. The ticket ties the
    // removal to the registration made above.
    ref.onDispose([weakApi = std::weak_ptr<ApiClient>(api), ticket] {
        if (const auto client = weakApi.lock())
            client->clearOnSessionLost(ticket);
    });
    co_return co_await store->session();
}

void SessionController::clearConnectionState(const Ref& ref) {
    std::shared_ptr<SessionResetHooks> hooks;
    // If the hooks cannot be read, the reset is given up quietly, so that callers still reach the
    // point where they drop the session.
    try {
        hooks = ref.read(sessionResetHooksProvider);
    } catch (...) {
        return;
    }
    for (const auto& step : hooks->clearConnectionState) {
        try {
            step(ref);
        } catch (...) {
            // One step failing must not keep the others from resetting.
        }
    }
}

// Runs from the API client's callback, so it must neither wait nor throw for the engine. The
// connection state is reset first, then the session is published as none, and the disconnect
// starts last, detached, with its errors swallowed.
void SessionController::sessionLost(const Ref& ref) {
    clearConnectionState(ref);
    setData(std::nullopt);
    try {
        if (const auto hooks = ref.read(sessionResetHooksProvider); hooks->disconnectEngine)
            startDetached(hooks->disconnectEngine(ref), [](std::exception_ptr) {});
    } catch (...) {
    }
}

// Publishes whatever the store returns, including none. It must run after the auth call has
// finished, or it would read the earlier session.
Task<void> SessionController::adoptStoredSession() {
    const auto stored = co_await ref().read(sessionStoreProvider)->session();
    setData(stored);
}

// As in the other sign-in operations, an exception from the auth call leaves through this task
// before the store is read, so the current state stays as it was.
Task<void> SessionController::registerWithAddress(QString address, QString password) {
    co_await ref().read(authApiProvider)->registerWithAddress(address, password);
    co_await adoptStoredSession();
}

Task<void> SessionController::loginWithPassword(QString address, QString password) {
    co_await ref().read(authApiProvider)->loginWithPassword(address, password);
    co_await adoptStoredSession();
}

Task<void> SessionController::restore(QString accountSecret) {
    co_await ref().read(authApiProvider)->restore(accountSecret);
    co_await adoptStoredSession();
}

Task<void> SessionController::replaceDevice(QString restoreTicket, QString removeDeviceId) {
    co_await ref().read(authApiProvider)->replaceDevice(restoreTicket, removeDeviceId);
    co_await adoptStoredSession();
}

Task<void> SessionController::completePasswordReset(QString challengeId, QString newPassword) {
    co_await ref().read(authApiProvider)->completePasswordReset(challengeId, newPassword);
    co_await adoptStoredSession();
}

// Unlike sessionLost(), this clears the store and waits for that before publishing none, and it
// does not call the disconnectEngine hook.
Task<void> SessionController::signOut() {
    const Ref current = ref();
    clearConnectionState(current);
    try {
        co_await current.read(sessionStoreProvider)->clearSession();
    } catch (...) {
        // Sign-out never fails; the next read of the store tells the truth.
    }
    setData(std::nullopt);
}

} // namespace zm
