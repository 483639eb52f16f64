/*
 * Simulates time with a map of timers sorted by due time, then by id. The functions after and
 * every add entries through schedule; advance and settle call fireNextDue until nothing is due
 * within their limit. A second map from id to current key lets a Timer handle find its entry after
 * a repeating timer has moved to a new key.
 */
#include "core/async/virtual_clock.h"

#include <QCoreApplication>

#include <algorithm>

namespace zm {

VirtualClock::VirtualClock(QDateTime utcStart)
    : m_utcStart(std::move(utcStart)) {}

VirtualClock::~VirtualClock() {
    *m_alive = false;
}

QDateTime VirtualClock::utcNow() const {
    if (m_realWallClock)
        return QDateTime::currentDateTimeUtc().addMSecs(m_wallShift);
    return m_utcStart.addMSecs(m_monotonic + m_wallShift);
}

Timer VirtualClock::after(Millis delay, std::function<void()> fire) {
    return schedule(m_monotonic + std::max<qint64>(0, delay.count()), 0, std::move(fire));
}

Timer VirtualClock::every(Millis interval, std::function<void()> tick) {
    // At least 1, because an interval of 0 marks a single shot.
    const qint64 step = std::max<qint64>(1, interval.count());
    return schedule(m_monotonic + step, step, std::move(tick));
}

Timer VirtualClock::schedule(qint64 due, qint64 interval, std::function<void()> callback) {
    const auto id = ++m_sequence;
    const Key key{due, id};
    m_entries.emplace(key, Entry{std::move(callback), interval});
    m_byId.emplace(id, key);
    std::weak_ptr<bool> alive = m_alive;
    return Timer([this, alive, id] {
        // The handle may outlive the clock. m_alive is declared last and so destroyed first, which
        // also turns cancels made while the maps are being destroyed into no-ops.
        if (alive.expired())
            return;
        if (auto it = m_byId.find(id); it != m_byId.end()) {
            m_entries.erase(it->second);
            m_byId.erase(it);
        }
    });
}

bool VirtualClock::fireNextDue(qint64 limit) {
    if (m_entries.empty() || m_entries.begin()->first.first > limit)
        return false;
    const auto first = m_entries.begin();
    const auto [due, id] = first->first;
    Entry entry = std::move(first->second);
    m_entries.erase(first);
    m_monotonic = std::max(m_monotonic, due);
    // A copy, because the callback may cancel its own timer and thereby erase the entry.
    auto callback = entry.callback;
    if (entry.interval > 0) {
        // Re-arm before running, keeping the id so the handle still cancels it.
        const Key next{due + entry.interval, id};
        m_byId[id] = next;
        m_entries.emplace(next, std::move(entry));
    } else {
        m_byId.erase(id);
    }
    callback();
    deliverPosted();
    return true;
}

void VirtualClock::advance(Millis step) {
    const qint64 target = m_monotonic + std::max<qint64>(0, step.count());
    // Events posted earlier run first, so timers they start count from the time before the step.
    deliverPosted();
    // With a 10 ms repeating timer started at 0, advancing by 25 fires it at 10 and 20, then
    // leaves the time at 25 and the next due time at 30.
    while (fireNextDue(target)) {
    }
    m_monotonic = target;
}

void VirtualClock::settle() {
    deliverPosted();
    while (fireNextDue(m_monotonic)) {
    }
}

void VirtualClock::deliverPosted() {
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

} // namespace zm
