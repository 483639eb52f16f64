#pragma once

// The real clock with its timers stretched. A client under test talks to a
// real server on loopback with the time-outs it has in production (seconds
// of real time, measured for a quiet machine); on a loaded machine under the
// sanitizer an answer that is only slow would end in a time-out. Its times
// are the real ones, so what it signs and stamps is unchanged.
#include "core/async/clock.h"

namespace zm::test {

class StretchedClock final : public Clock {
public:
    explicit StretchedClock(int factor)
        : m_factor(factor) {}

    QDateTime utcNow() const override { return systemClock().utcNow(); }
    qint64 monotonicMs() const override { return systemClock().monotonicMs(); }
    int utcOffsetSeconds() const override { return systemClock().utcOffsetSeconds(); }
    Timer after(Millis delay, std::function<void()> fire) override {
        return systemClock().after(delay * m_factor, std::move(fire));
    }
    Timer every(Millis interval, std::function<void()> tick) override {
        return systemClock().every(interval * m_factor, std::move(tick));
    }

private:
    int m_factor;
};

// For clients of the test servers: four times the time-outs.
inline Clock& loadTolerantClock() {
    static StretchedClock clock(4);
    return clock;
}

} // namespace zm::test
