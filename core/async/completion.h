#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zm {

// A one-shot result that any number of coroutines can await. The first
// setValue/setError wins; later ones are ignored. Waiters are resumed inline,
// in the order they started waiting.
template <typename T = void> class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void()>> callbacks;
        bool done() const { return value.has_value() || error != nullptr; }
    };

public:
    Completion()
        : m_state(std::make_shared<State>()) {}

    // One that is done already.
    static Completion done() requires std::is_void_v<T> {
        Completion completion;
        completion.setValue();
        return completion;
    }

    bool isDone() const { return m_state->done(); }

    template <typename... Args> bool setValue(Args&&... args) {
        if (m_state->done())
            return false;
        m_state->value.emplace(std::forward<Args>(args)...);
        resumeAll();
        return true;
    }

    bool setError(std::exception_ptr error) {
        if (m_state->done() || !error)
            return false;
        m_state->error = std::move(error);
        resumeAll();
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    // Calls `callback` once done (at once when it is already). One waiting
    // for a result that is never set goes uncalled with the last Completion
    // of it, where a waiting coroutine would stay suspended.
    void whenDone(std::function<void()> callback) const {
        if (m_state->done())
            callback();
        else
            m_state->callbacks.push_back(std::move(callback));
    }

    // co_await completion.wait();
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    void resumeAll() {
        // Keep the state alive while waiters run; one of them may drop the
        // last Completion that refers to it.
        auto keep = m_state;
        auto waiters = std::exchange(keep->waiters, {});
        auto callbacks = std::exchange(keep->callbacks, {});
        for (auto handle : waiters)
            handle.resume();
        for (auto& callback : callbacks)
            callback();
    }

    std::shared_ptr<State> m_state;
};

} // namespace zm
