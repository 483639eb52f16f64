/*
 * Moves an offset along a sine wave in whole device pixels, waking only when the rounded value is
 * due to change. bobSteps lists the phases of those changes; step() sets the offset for the
 * present phase and arms one timer for the next listed phase, which calls step() again. Setters
 * that alter the wave go through reshape(), which rebuilds the list before stepping.
 */
#include "features/home/presentation/ring_bob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zm::home {

std::vector<qreal> bobSteps(qreal amplitude, qreal quantum) {
    std::vector<qreal> steps;
    if (!(amplitude > 0) || !(quantum > 0))
        return steps;
    // The rounded value changes where the wave crosses a half step: twice a
    // period for each level above the line and twice for each below.
    const qreal levels = amplitude / quantum;
    // A level the crest only touches is left out, which also keeps asin's argument below 1. With
    // amplitude 1 and quantum 1 the single half step gives 1/12, 5/12, 7/12 and 11/12.
    for (qreal half = 0.5; half < levels; half += 1) {
        const qreal at = std::asin(half / levels) / (2 * std::numbers::pi);
        steps.insert(steps.end(), {at, 0.5 - at, 0.5 + at, 1 - at});
    }
    std::sort(steps.begin(), steps.end());
    return steps;
}

qreal steppedBob(qreal amplitude, qreal quantum, qreal phase) {
    return quantum * std::round(amplitude * std::sin(2 * std::numbers::pi * phase) / quantum);
}

RingBob::RingBob(QObject* parent)
    : QObject(parent)
    , m_clock(&systemClock()) {}

void RingBob::setClock(Clock& clock) {
    m_clock = &clock;
    // Readings of two clocks cannot be compared, so a running bob starts its period again.
    if (m_running) {
        m_startedAt = m_clock->monotonicMs();
        step();
    }
}

void RingBob::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        m_startedAt = m_clock->monotonicMs();
        step();
    } else {
        m_next.stop();
        setOffset(0);
    }
    emit runningChanged();
}

void RingBob::setPeriod(int period) {
    // step() divides by the period, so zero and below are refused.
    if (period == m_period || period <= 0)
        return;
    m_period = period;
    emit periodChanged();
    reshape();
}

void RingBob::setAmplitude(qreal amplitude) {
    if (qFuzzyCompare(amplitude, m_amplitude))
        return;
    m_amplitude = amplitude;
    emit amplitudeChanged();
    reshape();
}

void RingBob::setPixelRatio(qreal ratio) {
    if (qFuzzyCompare(ratio, m_pixelRatio) || !(ratio > 0))
        return;
    m_pixelRatio = ratio;
    emit pixelRatioChanged();
    reshape();
}

void RingBob::reshape() {
    m_steps = bobSteps(m_amplitude, quantum());
    if (m_running)
        step();
}

void RingBob::step() {
    const qint64 elapsed = std::max<qint64>(0, m_clock->monotonicMs() - m_startedAt);
    const qreal phase = qreal(elapsed % m_period) / m_period;
    setOffset(steppedBob(m_amplitude, quantum(), phase));
    if (m_steps.empty()) {
        m_next.stop();
        return;
    }
    const auto next = std::upper_bound(m_steps.begin(), m_steps.end(), phase);
    // Past the last step the next is the first of the following period: with steps from 1/12 to
    // 11/12 and a 2400 ms period, phase 0.9375 waits about 350 ms.
    const qreal to = next == m_steps.end() ? m_steps.front() + 1 : *next;
    // Just past the step, so that the value read then is the new one.
    const auto wait = Millis(qint64(std::ceil((to - phase) * m_period)) + 1);
    m_next = m_clock->after(wait, [this] { step(); });
}

void RingBob::setOffset(qreal offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

} // namespace zm::home

#include "moc_ring_bob.cpp"
