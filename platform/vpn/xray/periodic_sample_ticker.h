#pragma once

#include "core/async/clock.h"

#include <functional>

namespace zm::vpn {

// At most one periodic one-second timer.
class PeriodicSampleTicker {
public:
    explicit PeriodicSampleTicker(Clock& clock)
        : m_clock(clock) {}

    // Stops any running timer, then calls `tick` every second.
    void start(std::function<void()> tick);
    void stop() { m_timer.stop(); }
    bool running() const { return m_timer.active(); }

private:
    Clock& m_clock;
    Timer m_timer;
};

} // namespace zm::vpn
