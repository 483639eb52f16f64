#include "features/session/state/session_controller.h"
#include "tests/features/settings/gated_answers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zm {
namespace {

using json::Json;

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct SummaryFixture : ::testing::Test {
    test::GatedAnswers<Json> me;
    ProviderContainer container{{meProvider.overrideWith([this](Ref&) { return me.next(); })}};
};

// Readers see the summary in the fetch's own state: loading, the typed value,
// the previous value while it is fetched again, and the fetch's error.
TEST_F(SummaryFixture, FollowsEveryStateOfTheFetch) {
    int changes = 0;
    Watch<AsyncValue<session::AccountSummary>> summary =
        container.watch(accountSummaryProvider, [&](const auto&, const auto&) { ++changes; });
    EXPECT_TRUE(summary.value().isLoading());
    EXPECT_FALSE(summary.value().hasValue() || summary.value().hasError());
    ASSERT_EQ(me.calls, 1);

    me.answer(Json{{"account_no", "A1"}, {"entitlement", {{"blocked_reason", "NO_PLAN"}}}});
    settle();
    ASSERT_TRUE(summary.value().hasValue());
    EXPECT_FALSE(summary.value().isLoading());
    EXPECT_EQ(summary.value().value().accountNo, QStringLiteral("A1"));
    EXPECT_EQ(summary.value().value().entitlement.blockedReason, session::BlockedReason::noPlan);
    EXPECT_GE(changes, 1);

    (void)container.invalidate(meProvider);
    settle();
    EXPECT_EQ(me.calls, 2);
    EXPECT_TRUE(summary.value().isReloading());
    EXPECT_EQ(summary.value().value().accountNo, QStringLiteral("A1"));

    me.fail();
    settle();
    EXPECT_FALSE(summary.value().isLoading());
    EXPECT_FALSE(summary.value().hasValue());
    EXPECT_TRUE(summary.value().hasError());
}

// Watching the typed summary keeps the fetch alive; the last watcher leaving
// drops it, so the next screen fetches afresh.
TEST_F(SummaryFixture, LivesOnlyWhileWatched) {
    {
        const auto summary = container.watch(accountSummaryProvider);
        me.answer(Json::object());
        settle();
        ASSERT_TRUE(summary.value().hasValue());
        const auto again = container.watch(accountSummaryProvider);
        EXPECT_EQ(me.calls, 1);
    }
    settle();
    const auto summary = container.watch(accountSummaryProvider);
    EXPECT_EQ(me.calls, 2);
    EXPECT_TRUE(summary.value().isLoading());
}

} // namespace
} // namespace zm
