/*
 * Makes one registration attempt against the configured service and turns the way it ends into a
 * process exit code. runSelfCheckIfRequested creates an application object without a display,
 * starts the check detached and waits in the event loop, while runRegisterSmoke makes the call in
 * its own container and maps the type thrown to a code. The outcome comes back through two locals
 * held by reference, which stay valid because the function ends the process instead of returning.
 */
#include "app/self_check/register_smoke.h"

#include "core/async/detached.h"
#include "core/config/api_base_url.h"
#include "core/log/client_log.h"
#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "features/session/state/session_controller.h"
#include "zm/build_config.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace zm {
namespace {

// Not a TRC20 address: a working service refuses it with an error envelope.
const QString kSmokeAddress = QStringLiteral("ELSDKYSP");

QString smokePassword() {
    return QString::fromUtf8(config::kSmokePassword.data(), qsizetype(config::kSmokePassword.size()));
}

QString configuredBase(ProviderContainer& container) {
    if constexpr (config::kBuildConfig == std::string_view("dev")) {
        if (const auto dev = container.read(envProvider)->get(QStringLiteral("ZM_DEV_API_BASE_URL")))
            return checkedApiBaseUrl(*dev);
    }
    return checkedApiBaseUrl();
}

} // namespace

Task<int> runRegisterSmoke(std::vector<Override> overrides) {
    ProviderContainer container(std::move(overrides));
    int code = 4;
    std::exception_ptr failure;
    try {
        // The base address is resolved first, so an exception from it ends the check before a
        // registration is sent.
        ClientLog::record(QStringLiteral("smoke base=") + configuredBase(container));
        const auto auth = container.read(authApiProvider);
        co_await auth->registerWithAddress(kSmokeAddress, smokePassword());
        ClientLog::record(QStringLiteral("smoke unexpected success"));
        code = 2;
    } catch (const ApiException&) {
        // The handlers only store the exception: the container is disposed before the failure is
        // logged, whichever handler ran.
        failure = std::current_exception();
        code = 0;
    } catch (const StateError&) {
        failure = std::current_exception();
        code = 3;
    } catch (...) {
        failure = std::current_exception();
        code = 4;
    }
    container.dispose();
    if (failure) {
        const QString label =
            code == 0 ? QStringLiteral("smoke api")
                      : (code == 3 ? QStringLiteral("smoke config") : QStringLiteral("smoke other"));
        ClientLog::exception(label, failure);
    }
    co_return code;
}

void runSelfCheckIfRequested() {
    if (qEnvironmentVariable("ZM_SMOKE_REGISTER") != QLatin1String("1"))
        return;
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "zomel";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int code = 4;
    bool finished = false;
    startDetached(
        [](int& out, bool& done) -> Task<void> {
            // The locals come in as parameters, not captures: the closure is a temporary and would
            // be gone when the coroutine resumes.
            out = co_await runRegisterSmoke();
            done = true;
            QCoreApplication::exit(0);
        }(code, finished),
        [&finished](std::exception_ptr) {
            finished = true;
            QCoreApplication::exit(0);
        });
    // The check may end before the loop starts (a configuration error).
    if (!finished)
        app.exec();
    // _Exit neither flushes streams nor runs destructors, so buffered output has to be written out
    // first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace zm
