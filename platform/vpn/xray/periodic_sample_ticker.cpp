/*
 * Drives a repeating one-second callback from a clock, replacing any earlier one.
 */
#include "platform/vpn/xray/periodic_sample_ticker.h"

namespace zm::vpn {

void PeriodicSampleTicker::start(std::function<void()> tick) {
    m_timer.stop();
    m_timer = m_clock.every(std::chrono::seconds(1), std::move(tick));
}

} // namespace zm::vpn
