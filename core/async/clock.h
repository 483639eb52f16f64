#pragma once

#include "core/async/task.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zm {

using Millis = std::chrono::milliseconds;

// A running single-shot or periodic timer; destroying or stopping it cancels it.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::function<void()> cancel)
        : m_cancel(std::move(cancel)) {}
    Timer(Timer&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {})) {}
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            stop();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~Timer() { stop(); }
    void stop() {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A single-shot timer made once and started again and again: a deadline that
// moves many times costs no new timer each time. `fire` must not destroy it.
class RestartableTimer {
public:
    virtual ~RestartableTimer() = default;
    // Fires once after `delay`; a start while running replaces the earlier one.
    virtual void start(Millis delay) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// All time of the program: wall clock in UTC, a monotonic clock, and timers.
// Production runs on QTimer; tests use VirtualClock.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime utcNow() const = 0;
    virtual qint64 utcNowMs() const { return utcNow().toMSecsSinceEpoch(); }
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    virtual qint64 monotonicMs() const = 0;
    // The local time zone's offset from UTC at this moment (+8 h is 28800).
    virtual int utcOffsetSeconds() const = 0;

    // Calls `fire` once after `delay`, unless the returned timer is stopped first.
    [[nodiscard]] virtual Timer after(Millis delay, std::function<void()> fire) = 0;
    // Calls `tick` every `interval` until the returned timer is stopped.
    [[nodiscard]] virtual Timer every(Millis interval, std::function<void()> tick) = 0;
    // A stopped timer that calls `fire` each time a start runs out; made of
    // `after` unless the clock has a cheaper way.
    [[nodiscard]] virtual std::unique_ptr<RestartableTimer> restartable(std::function<void()> fire);

    // Resumes after `delay`. The wait always ends; check liveness afterwards.
    Task<void> sleep(Millis delay);
};

// The process-wide production clock.
Clock& systemClock();

// Thrown by withDeadline when the limit passes first.
class DeadlineExceeded : public std::runtime_error {
public:
    DeadlineExceeded()
        : std::runtime_error("deadline exceeded") {}
};

} // namespace zm
