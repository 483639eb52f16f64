// Tool runs against their deadline on the virtual clock.

#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "platform/vpn/os/deadline_process_runner.h"
#include "tests/support/process/scripted_process_runner.h"
#include "tests/support/started.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::vpn;
using Answer = zm::test::ScriptedProcessRunner::Answer;

namespace {

const QString kSc = QStringLiteral("/Windows/System32/sc.exe");

} // namespace

TEST(DeadlineProcessRunner, AToolPastItsDeadlineIsKilledAndFailsLikeAnErrorExit) {
    auto clock = std::make_shared<VirtualClock>();
    auto inner = std::make_shared<test::ScriptedProcessRunner>();
    Completion<void> never;
    inner->on(kSc, {"query"}, Answer{0, "STATE : 4 RUNNING", {}, false, never}, 1);
    Completion<void> slow;
    inner->on(kSc, {"query"}, Answer{0, "STATE : 4 RUNNING", {}, false, slow}, 1);
    DeadlineProcessRunner runner(inner, clock, Millis(60'000));

    const auto start = [&] { return test::start(runner.run(kSc, {"query"})); };

    // A tool that never returns.
    const auto hung = start();
    clock->advance(Millis(59'999));
    EXPECT_FALSE(hung->value);
    EXPECT_FALSE(inner->calls()[0].options.stop->requested());
    clock->advance(Millis(1));
    ASSERT_TRUE(hung->value);
    EXPECT_EQ(hung->value->exitCode, -1);
    EXPECT_TRUE(hung->value->standardOutput.isEmpty());
    EXPECT_TRUE(inner->calls()[0].options.stop->requested());

    // One that ends in time keeps its own result and is never stopped.
    const auto late = start();
    clock->advance(Millis(59'000));
    slow.setValue();
    ASSERT_TRUE(late->value);
    EXPECT_EQ(late->value->exitCode, 0);
    EXPECT_EQ(late->value->standardOutput, "STATE : 4 RUNNING");
    clock->advance(Millis(5'000));
    EXPECT_FALSE(inner->calls()[1].options.stop->requested());

    never.setValue(); // the killed run's late answer goes nowhere
    EXPECT_EQ(hung->value->exitCode, -1);
}
