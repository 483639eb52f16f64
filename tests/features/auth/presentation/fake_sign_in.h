#pragma once

#include "core/async/completion.h"
#include "features/auth/presentation/sign_in_service.h"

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
        co_await hold({QStringLiteral("login"), address, password});
    }
    Task<void> registerWithAddress(QString address, QString password) override {
        co_await hold({QStringLiteral("register"), address, password});
    }
    Task<void> replaceDevice(QString restoreTicket, QString removeDeviceId) override {
        co_await hold({QStringLiteral("replace"), restoreTicket, removeDeviceId});
    }
    Task<void> inviteHint() override {
        if (holdInviteHint)
            co_await hold({QStringLiteral("inviteHint"), {}, {}});
    }

    // Ends the oldest running call.
    void succeed() { next().setValue(); }
    template <typename E> void fail(E error) { next().setError(std::make_exception_ptr(std::move(error))); }
    bool running() const { return !m_waiting.empty(); }

    std::vector<Call> calls;
    bool holdInviteHint = false;

private:
    Task<void> hold(Call call) {
        calls.push_back(std::move(call));
        Completion<void> done;
        m_waiting.push_back(done);
        co_await done.wait();
    }
    Completion<void> next() {
        auto done = m_waiting.front();
        m_waiting.pop_front();
        return done;
    }

    std::deque<Completion<void>> m_waiting;
};

} // namespace zm::test
