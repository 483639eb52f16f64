#pragma once

#include "core/async/clock.h"

#include <cstdint>
#include <map>

namespace zm {

// A clock for tests: time stands still until advanced, then due timers fire
// in order of their due time (ties in order of creation), each seeing `now`
// set to its own due time. A 32-second wait takes microseconds.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime utcStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    ~VirtualClock() override;

    QDateTime utcNow() const override;
    qint64 monotonicMs() const override { return m_monotonic; }
    int utcOffsetSeconds() const override { return m_utcOffsetSeconds; }
    Timer after(Millis delay, std::function<void()> fire) override;
    Timer every(Millis interval, std::function<void()> tick) override;

    // Moves time forward by `step`, firing every timer that falls due.
    void advance(Millis step);
    // Fires timers already due and delivers posted Qt events, without moving time.
    void settle();
    // Moves the wall clock alone (the monotonic clock is unaffected), as when
    // the user changes the system time.
    void shiftWallClock(Millis delta) { m_wallShift += delta.count(); }
    // From now on the wall clock reads the real time (plus any shift) while
    // the monotonic clock stays virtual: for tests in which real processes or
    // servers that read the real time take part.
    void followRealWallClock() { m_realWallClock = true; }
    // The local time zone; UTC until set.
    void setUtcOffset(std::chrono::seconds offset) { m_utcOffsetSeconds = static_cast<int>(offset.count()); }

    std::size_t pendingTimers() const { return m_entries.size(); }

private:
    struct Entry {
        std::function<void()> callback;
        qint64 interval = 0; // 0: single shot
    };
    using Key = std::pair<qint64, std::uint64_t>; // due time, sequence

    Timer schedule(qint64 due, qint64 interval, std::function<void()> callback);
    bool fireNextDue(qint64 limit);
    static void deliverPosted();

    QDateTime m_utcStart;
    qint64 m_monotonic = 0;
    qint64 m_wallShift = 0;
    bool m_realWallClock = false;
    int m_utcOffsetSeconds = 0;
    std::uint64_t m_sequence = 0;
    std::map<Key, Entry> m_entries;
    std::map<std::uint64_t, Key> m_byId;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zm
