/*
 * Checks the timers and coroutine helpers on a VirtualClock, whose monotonic time moves only when
 * a test calls advance, so long delays cost nothing and exact times can be compared. Coroutines
 * are launched with startDetached and report through references to the test's locals, while a
 * Completion serves as a gate that the test opens. Both advance and setValue resume the waiting
 * coroutine before they return, so the checks follow at once without an event loop.
 */
#include "core/async/deadline.h"
#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/async/serial_queue.h"
#include "core/async/virtual_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace zm;
using namespace std::chrono_literals;

TEST(VirtualClock, FiresDueTimersInOrderWithTheirOwnNow) {
    VirtualClock clock;
    // Each entry is a timer's number and the time it read inside its own callback.
    std::vector<std::pair<int, qint64>> fired;
    auto a = clock.after(300ms, [&] { fired.push_back({1, clock.monotonicMs()}); });
    auto b = clock.after(100ms, [&] { fired.push_back({2, clock.monotonicMs()}); });
    auto c = clock.after(100ms, [&] { fired.push_back({3, clock.monotonicMs()}); });
    auto cancelled = clock.after(200ms, [&] { fired.push_back({4, 0}); });
    cancelled.stop();
    // Timers 2 and 3 are due together and fire in the order they were made. Each reads 100, its
    // due time, not the 250 that the advance ends at.
    clock.advance(250ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{2, 100}, {3, 100}}));
    clock.advance(50ms);
    EXPECT_EQ(fired.back(), (std::pair<int, qint64>{1, 300}));
    EXPECT_EQ(clock.monotonicMs(), 300);
}

TEST(VirtualClock, PeriodicTimerTicksUntilStoppedEvenFromItsOwnTick) {
    VirtualClock clock;
    int ticks = 0;
    // Declared before it is assigned so that the callback can refer to it and stop it while it is
    // running.
    Timer timer;
    timer = clock.every(1000ms, [&] {
        if (++ticks == 3)
            timer.stop();
    });
    // Ten ticks would fit in; the stop at the third must hold within the same advance.
    clock.advance(10s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(VirtualClock, RestartableTimerFiresOnceForItsLatestStartAndMayStartFromItsFire) {
    VirtualClock clock;
    std::vector<qint64> fired;
    std::unique_ptr<RestartableTimer> timer;
    timer = clock.restartable([&] {
        fired.push_back(clock.monotonicMs());
        if (fired.size() == 1)
            timer->start(50ms);
    });
    timer->start(100ms);
    // At 60 the second start moves the due time from 100 to 160, and 99 ms more reach only 159.
    // The long advance then fires at 160, and the start made in that callback fires at 210 within
    // the same advance.
    clock.advance(60ms);
    timer->start(100ms); // replaces the first start
    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timer->active());
    clock.advance(1s);
    EXPECT_EQ(fired, (std::vector<qint64>{160, 210}));
    EXPECT_FALSE(timer->active());
    timer->start(10ms);
    timer->stop();
    clock.advance(1s);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(VirtualClock, WallClockShiftLeavesMonotonicAlone) {
    VirtualClock clock;
    const auto start = clock.utcNowMs();
    clock.advance(1500ms);
    clock.shiftWallClock(-60s);
    // The shift adds to the advanced time: 1500 - 60000 leaves the wall clock 58500 ms behind its
    // start.
    EXPECT_EQ(clock.utcNowMs(), start + 1500 - 60000);
    EXPECT_EQ(clock.monotonicMs(), 1500);
}

TEST(VirtualClock, AWallClockThatFollowsTheRealTimeKeepsItWhileTimeIsAdvancedOrNot) {
    VirtualClock clock;
    clock.followRealWallClock();
    const auto real = [] { return QDateTime::currentDateTimeUtc().toMSecsSinceEpoch(); };
    // The tolerance covers the real time that passes between the two readings.
    EXPECT_NEAR(double(clock.utcNowMs()), double(real()), 1000);
    clock.advance(1h);
    EXPECT_NEAR(double(clock.utcNowMs()), double(real()), 1000);
    EXPECT_EQ(clock.monotonicMs(), 3'600'000);
    // A shift still counts while following: it becomes a fixed offset from the real time.
    clock.shiftWallClock(-60s);
    EXPECT_NEAR(double(clock.utcNowMs()), double(real() - 60'000), 1000);
}

TEST(Sleep, ResumesOnlyWhenTimeReachesTheDelay) {
    VirtualClock clock;
    bool woke = false;
    // The coroutine gets its arguments as parameters because the lambda object is gone by the time
    // it resumes.
    startDetached([](Clock& c, bool& flag) -> Task<void> {
        co_await c.sleep(32s);
        flag = true;
    }(clock, woke));
    clock.advance(31999ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    EXPECT_TRUE(woke);
}

TEST(Deadline, LimitFirstThrowsAndDropsTheLateResult) {
    VirtualClock clock;
    Completion<int> slow;
    std::optional<int> result;
    bool timedOut = false;
    startDetached([](Clock& c, Completion<int> s, std::optional<int>& r, bool& t) -> Task<void> {
        try {
            r = co_await withDeadline<int>(
                c, 3s, [](Completion<int> x) -> Task<int> { co_return co_await x.wait(); }(s));
        } catch (const DeadlineExceeded&) {
            t = true;
        }
    }(clock, slow, result, timedOut));
    // The limit counts as exceeded at exactly 3 s, not after it.
    clock.advance(3s);
    EXPECT_TRUE(timedOut);
    slow.setValue(7); // late answer: nobody is resumed twice
    EXPECT_FALSE(result.has_value());
}

TEST(Deadline, WorkFirstReturnsItsValueAndCancelsTheTimer) {
    VirtualClock clock;
    // Copies of a Completion share one state: the coroutine waits on a copy, and setValue here
    // reaches it.
    Completion<int> fast;
    std::optional<int> result;
    startDetached([](Clock& c, Completion<int> s, std::optional<int>& r) -> Task<void> {
        r = co_await withDeadline<int>(
            c, 3s, [](Completion<int> x) -> Task<int> { co_return co_await x.wait(); }(s));
    }(clock, fast, result));
    clock.advance(1s);
    fast.setValue(42);
    EXPECT_EQ(result, 42);
    // A timer left behind would still come due two seconds later, after the work has returned.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SerialQueue, RunsOneAfterAnotherAndAFailureNeverBlocksTheNext) {
    SerialQueue queue;
    std::vector<std::string> log;
    Completion<void> gate;
    std::optional<int> second;
    bool firstFailed = false;

    startDetached(
        [](SerialQueue& q, Completion<void> g, std::vector<std::string>& l, bool& failed) -> Task<void> {
            try {
                // The captures stay valid because operation is a local of the outer coroutine,
                // whose frame lives until run has finished.
                auto operation = [&l, g]() -> Task<void> {
                    l.push_back("1 start");
                    co_await g.wait();
                    l.push_back("1 end");
                    throw std::runtime_error("write failed");
                };
                // The failure comes back to the caller whose operation threw, and to no other.
                co_await q.run<void>(operation);
            } catch (const std::runtime_error&) {
                failed = true;
            }
        }(queue, gate, log, firstFailed));
    startDetached([](SerialQueue& q, std::vector<std::string>& l, std::optional<int>& r) -> Task<void> {
        auto operation = [&l]() -> Task<int> {
            l.push_back("2 start");
            co_return 2;
        };
        r = co_await q.run<int>(operation);
    }(queue, log, second));

    EXPECT_EQ(log, (std::vector<std::string>{"1 start"}));
    EXPECT_FALSE(queue.idle());
    // This one call runs the whole chain: the first operation ends and throws, its caller catches,
    // and the second runs. "2 start" after "1 end" shows that they did not overlap.
    gate.setValue();
    EXPECT_TRUE(firstFailed);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"1 start", "1 end", "2 start"}));
    EXPECT_TRUE(queue.idle());
}

TEST(Detached, ErrorsGoToTheHandlerOrTheSinkNeverTheLoop) {
    std::exception_ptr seen;
    startDetached(
        []() -> Task<void> {
            throw std::runtime_error("boom");
            // Not reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself, before startDetached had a task.
            co_return;
        }(),
        [&](std::exception_ptr e) { seen = e; });
    ASSERT_TRUE(seen);

    QString label;
    setDetachedErrorSink([&](const QString& l, std::exception_ptr) { label = l; });
    startDetached(
        []() -> Task<void> {
            throw std::runtime_error("boom");
            co_return;
        }(),
        QStringLiteral("report"));
    // The sink outlives this test and refers to label, so it is cleared before label goes out of
    // scope.
    setDetachedErrorSink({});
    EXPECT_EQ(label, QStringLiteral("report"));
}

TEST(Liveness, GuardTurnsStaleOnNewAttemptOrOwnerGone) {
    auto owner = std::make_unique<Liveness>();
    auto first = owner->beginAttempt();
    EXPECT_FALSE(first.stale());
    // Starting an attempt makes the guards of earlier ones stale.
    auto second = owner->beginAttempt();
    EXPECT_TRUE(first.stale());
    EXPECT_FALSE(second.stale());
    owner->invalidateAttempts();
    EXPECT_TRUE(second.stale());
    auto third = owner->guard();
    // The guard is still asked after its owner is deleted, so its answer cannot depend on reading
    // the owner.
    owner.reset();
    EXPECT_TRUE(third.stale());
    EXPECT_FALSE(third.alive());
}
