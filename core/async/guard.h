#pragma once

#include <cstdint>
#include <memory>

namespace zm {

// Owned by an object whose coroutines may outlive it. A coroutine takes a
// guard before it awaits and checks `stale()` after every co_await: the guard
// turns stale when the owner is gone or a newer attempt has begun.
//
//     auto guard = m_liveness.beginAttempt();
//     co_await step();
//     if (guard.stale()) co_return;
class Liveness {
    struct State {
        bool alive = true;
        std::uint64_t attempt = 0;
    };

public:
    class Guard {
    public:
        bool alive() const { return m_state->alive; }
        bool stale() const { return !m_state->alive || m_state->attempt != m_attempt; }
        std::uint64_t attempt() const { return m_attempt; }

    private:
        friend class Liveness;
        Guard(std::shared_ptr<const State> state, std::uint64_t attempt)
            : m_state(std::move(state))
            , m_attempt(attempt) {}
        std::shared_ptr<const State> m_state;
        std::uint64_t m_attempt;
    };

    Liveness()
        : m_state(std::make_shared<State>()) {}
    ~Liveness() { m_state->alive = false; }
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    // A guard for the current attempt.
    Guard guard() const { return Guard(m_state, m_state->attempt); }
    // Begins a new attempt: every earlier guard turns stale.
    Guard beginAttempt() {
        ++m_state->attempt;
        return guard();
    }
    // Ends the current attempt without starting another (a disconnect, a reset).
    void invalidateAttempts() { ++m_state->attempt; }
    std::uint64_t attempt() const { return m_state->attempt; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zm
