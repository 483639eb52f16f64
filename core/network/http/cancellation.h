/*
 * Lets the holder of a flag stop work started elsewhere. onCancel stores a callback in the shared
 * State and returns a Registration that must be kept for as long as the callback is wanted; cancel
 * sets the flag for good and empties the map. Nothing here locks, so copies and registrations
 * belong on one thread.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zm {

// A shared cancel flag. Copies refer to the same flag; `cancel` runs the
// registered callbacks once, in the order they were registered.
class Cancellation {
    struct State {
        bool cancelled = false;
        std::uint64_t next = 0;
        std::map<std::uint64_t, std::function<void()>> callbacks;
    };

public:
    // Unregisters its callback when destroyed.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept
            : m_state(std::exchange(other.m_state, {}))
            , m_id(other.m_id) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                reset();
                m_state = std::exchange(other.m_state, {});
                m_id = other.m_id;
            }
            return *this;
        }
        ~Registration() { reset(); }
        void reset() {
            // Emptying m_state first makes a second reset do nothing, and erasing an id that
            // cancel has already taken out has no effect.
            if (auto state = std::exchange(m_state, {}).lock())
                state->callbacks.erase(m_id);
        }

    private:
        friend class Cancellation;
        Registration(std::weak_ptr<State> state, std::uint64_t id)
            : m_state(std::move(state))
            , m_id(id) {}
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    Cancellation()
        : m_state(std::make_shared<State>()) {}

    bool cancelled() const { return m_state->cancelled; }

    void cancel() {
        if (m_state->cancelled)
            return;
        // Set before the callbacks run, so a nested cancel returns at once and a nested onCancel
        // calls its argument immediately.
        m_state->cancelled = true;
        auto keep = m_state;
        // Moved out so that a callback resetting a Registration can't disturb the loop; one
        // unregistered during the loop therefore still runs.
        auto callbacks = std::exchange(keep->callbacks, {});
        for (auto& [id, callback] : callbacks)
            callback();
    }

    // Runs `callback` at cancellation, or at once when already cancelled.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const {
        if (m_state->cancelled) {
            callback();
            return {};
        }
        const auto id = ++m_state->next;
        m_state->callbacks.emplace(id, std::move(callback));
        return Registration(m_state, id);
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace zm
