#pragma once

#include "core/async/completion.h"
#include "features/account/presentation/account_sign_out.h"

#include <QStringList>

namespace zm::test {

// Records the sign-out steps in order; each awaited step waits until the
// test ends it, and `failAt` makes that step throw.
class FakeSignOut final : public account::AccountSignOut {
public:
    void resetConnection() override {
        steps.push_back(QStringLiteral("reset"));
        if (failAt == QStringLiteral("reset"))
            throw std::runtime_error("reset");
    }
    Task<void> disconnectEngine() override { return step(QStringLiteral("disconnect")); }
    Task<void> logoutDevice() override { return step(QStringLiteral("logout")); }
    Task<void> signOut() override { return step(QStringLiteral("signOut")); }
    void dropAccountData() override { steps.push_back(QStringLiteral("drop")); }

    // Ends the awaited step that runs.
    void finish() {
        auto done = std::exchange(m_running, {});
        if (failAt == steps.back())
            done.setError(std::make_exception_ptr(std::runtime_error("step failed")));
        else
            done.setValue();
    }

    QStringList steps;
    QString failAt;

private:
    Task<void> step(const QString& name) {
        steps.push_back(name);
        m_running = Completion<void>();
        return wait(m_running);
    }
    static Task<void> wait(Completion<void> done) { co_await done.wait(); }

    Completion<void> m_running;
};

} // namespace zm::test
