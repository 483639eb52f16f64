#pragma once

#include "core/async/completion.h"
#include "features/auth/state/sign_in_service.h"

#include <QStringList>

#include <deque>

namespace zm::test {

// Records each call and holds it until the test ends it, so a test decides
// when every await of a screen returns.
class FakeSignIn final : public auth::SignInService {
public:
    struct Call {
        QString operation;
        QString first;
        QString second;
    };

    Task<void> loginWithPassword(QString address, QString password) override {
        return wait(hold(QStringLiteral("login"), address, password));
    }
    Task<void> registerWithAddress(QString address, QString password) override {
        return wait(hold(QStringLiteral("register"), address, password));
    }
    Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId) override {
        return wait(hold(QStringLiteral("replace"), restoreTicket, removeDeviceId));
    }
    Task<void> restore(QString accountSecret) override {
        return wait(hold(QStringLiteral("restore"), accountSecret, {}));
    }
    Task<ResetChallenge> startPasswordReset(QString address) override {
        return waitFor(hold(QStringLiteral("startReset"), address, {}), challenge);
    }
    Task<void> completePasswordReset(QString challengeId, QString newPassword) override {
        return wait(hold(QStringLiteral("completeReset"), challengeId, newPassword));
    }
    Task<void> changePassword(QString oldPassword, QString newPassword) override {
        return wait(hold(QStringLiteral("changePassword"), oldPassword, newPassword));
    }
    Task<void> inviteHint() override {
        Completion<void> done;
        if (holdInviteHint)
            done = hold(QStringLiteral("inviteHint"), {}, {});
        else
            done.setValue();
        return wait(done);
    }

    // Ends the oldest running call.
    void succeed() { next().setValue(); }
    template <typename E> void fail(E error) { next().setError(std::make_exception_ptr(std::move(error))); }
    bool running() const { return !m_waiting.empty(); }

    std::vector<Call> calls;
    bool holdInviteHint = false;
    // What a started reset returns.
    ResetChallenge challenge;

private:
    // Recording happens outside the coroutine: aggregates built inside a
    // coroutine frame are not safe with every compiler we build with.
    Completion<void> hold(const QString& operation, const QString& first, const QString& second) {
        calls.push_back(Call{operation, first, second});
        Completion<void> done;
        m_waiting.push_back(done);
        return done;
    }
    static Task<void> wait(Completion<void> done) { co_await done.wait(); }
    static Task<ResetChallenge> waitFor(Completion<void> done, ResetChallenge answer) {
        co_await done.wait();
        co_return answer;
    }
    Completion<void> next() {
        auto done = m_waiting.front();
        m_waiting.pop_front();
        return done;
    }

    std::deque<Completion<void>> m_waiting;
};

} // namespace zm::test
