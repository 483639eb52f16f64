/*
 * Drives an UpdateScheduler with a virtual clock and counts the checks it starts. Each check asks
 * countingNetwork() for a connection factory, which raises the counter, and that factory's connect
 * fails, so no check outlasts the step of the clock that began it.
 */
#include "core/async/virtual_clock.h"
#include "core/network/http/transport_error.h"
#include "features/update/state/update_scheduler.h"
#include "tests/features/update/fake_update_view.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;
using namespace std::chrono_literals;

namespace {

// Counts the checks: each one asks for a fresh set of connections, which
// refuse, so the check ends at once without anything to show.
class Refusing final : public ConnectionFactory {
public:
    Task<std::unique_ptr<QTcpSocket>> connect(QUrl, std::optional<QString>, std::optional<quint16>,
                                              Cancellation) override {
        throw TransportError(TransportError::Kind::Refused, QStringLiteral("refused"));
        // Not reached, but co_return makes this a coroutine, so the error travels through the Task
        // instead of leaving the call itself.
        co_return std::unique_ptr<QTcpSocket>();
    }
};

class UpdateSchedulerTest : public ::testing::Test {
protected:
    UpdateNetwork countingNetwork() {
        return UpdateNetwork{[this] {
                                 ++checks;
                                 return std::make_unique<Refusing>();
                             },
                             &clock};
    }

    // The clock and the counter stand before the flow, whose network refers to both, so they
    // outlive it.
    VirtualClock clock;
    int checks = 0;
    UpdateFlow flow{UpdateFlowOptions{QStringLiteral("https://api.zomel-standin.example"),
                                      156,
                                      countingNetwork(),
                                      {},
                                      std::make_shared<test::FakeDetachedLauncher>()}};
    std::shared_ptr<test::FakeUpdateView> view = std::make_shared<test::FakeUpdateView>();
};

TEST_F(UpdateSchedulerTest, ChecksAfterFiveSecondsThenEveryTwelveHoursSilently) {
    UpdateScheduler scheduler(clock, flow, view, {});
    clock.advance(4999ms);
    EXPECT_EQ(checks, 0);
    clock.advance(1ms);
    EXPECT_EQ(checks, 1);
    // The period counts from the scheduler's start, not from the first check: this stops 1 ms
    // short of 12 h. The 24 h further down then add the checks at 24 h and 36 h, four in all.
    clock.advance(12h - 5s - 1ms);
    EXPECT_EQ(checks, 1);
    clock.advance(1ms);
    EXPECT_EQ(checks, 2);
    clock.advance(24h);
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(view->snackHost->shown.isEmpty());
    EXPECT_TRUE(view->dialogs.empty());
}

TEST_F(UpdateSchedulerTest, NoCheckWhileTheViewIsGoneAndNoneAfterTheScheduler) {
    {
        UpdateScheduler scheduler(clock, flow, view, {});
        view->isMounted = false;
        // The checks due at 5 s and 12 h are dropped, not made up later; the one at 24 h finds the
        // view back.
        clock.advance(12h);
        EXPECT_EQ(checks, 0);
        view->isMounted = true;
        clock.advance(12h);
        EXPECT_EQ(checks, 1);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(48h);
    EXPECT_EQ(checks, 1);
}

} // namespace
