/*
 * Drives an OverlayHost and two PageModel subclasses without a scene or real waiting. Time moves
 * only when a test advances the VirtualClock, and a suspended coroutine goes on only when the test
 * completes what it awaits, so expectations can follow their cause directly. The host tests check
 * a queue of timed messages beside a stack of entries that close with a result; the model tests
 * check that guards taken before a wait tell whether the page or the attempt is still current.
 */
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/ui/overlay_host.h"
#include "core/ui/page_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace zm::ui {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(OverlayHost, SnackMessagesShowOneAfterAnotherForTheirDuration) {
    VirtualClock clock;
    OverlayHost host(clock);
    host.showSnack(QStringLiteral("已复制客服链接"));
    host.showSnack(QStringLiteral("链接已复制"), seconds(2));
    EXPECT_EQ(host.snackText(), QStringLiteral("已复制客服链接"));

    // 3999 ms leaves the first message up and one more ends it, so the default duration is 4000
    // ms.
    clock.advance(milliseconds(3999));
    EXPECT_EQ(host.snackText(), QStringLiteral("已复制客服链接"));
    clock.advance(milliseconds(1));
    EXPECT_EQ(host.snackText(), QStringLiteral("链接已复制"));
    // The two seconds count from when the second message appears, at 4000 ms, not from when it was
    // queued at 0.
    clock.advance(seconds(2));
    EXPECT_FALSE(host.snackShown());

    // The queue behind the shown message is bounded.
    for (int i = 0; i < 20; ++i)
        host.showSnack(QString::number(i));
    int shown = 0;
    // Each step spans one default duration and so retires one message; the count is the one
    // showing plus those that waited.
    while (host.snackShown()) {
        ++shown;
        clock.advance(OverlayHost::kSnackDuration);
    }
    EXPECT_EQ(shown, int(OverlayHost::kMaxQueuedSnacks) + 1);
}

TEST(OverlayHost, EntriesCloseWithTheirResultAndOnlyDismissibleOnesYieldToBackOrBarrier) {
    VirtualClock clock;
    OverlayHost host(clock);
    auto* sheet =
        host.openSheet(QUrl(QStringLiteral("qrc:/sheet.qml")), {}, {.dismissible = true, .dragHandle = true});
    auto* forced = host.openDialog(QUrl(QStringLiteral("qrc:/dialog.qml")), {}, false);
    EXPECT_EQ(host.top(), forced);

    std::optional<QVariant> result;
    // The lambda captures nothing: its closure dies with this statement, while parameters live on
    // in the coroutine frame.
    startDetached([](Completion<QVariant> closed, std::optional<QVariant>& out) -> Task<void> {
        out = co_await closed.wait();
    }(forced->completion(), result));

    EXPECT_TRUE(host.backPressed()); // refused, but it was there
    EXPECT_FALSE(forced->dismiss());
    EXPECT_EQ(host.entries().size(), 2);
    EXPECT_FALSE(result);

    forced->close(QStringLiteral("upgrade"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), QStringLiteral("upgrade"));
    EXPECT_EQ(host.top(), sheet);
    forced->close(QStringLiteral("again")); // nothing more happens
    EXPECT_EQ(host.entries().size(), 1);

    EXPECT_TRUE(host.backPressed());
    EXPECT_TRUE(host.entries().isEmpty());
    EXPECT_FALSE(host.backPressed());

    host.openDialog(QUrl(QStringLiteral("qrc:/a.qml")), {}, false);
    host.openSheet(QUrl(QStringLiteral("qrc:/b.qml")));
    host.closeAll();
    EXPECT_TRUE(host.entries().isEmpty());
}

class SlowModel : public PageModel {
public:
    using PageModel::PageModel;
    Task<void> load(Completion<int> answer, int& seen, bool& touchedAfterClose) {
        // Taken before the wait and kept in the coroutine frame, so it can be asked after the
        // model is gone, when no member may be touched.
        const auto page = alive();
        const int value = co_await answer.wait();
        if (page.stale()) {
            co_return;
        }
        seen = value;
        touchedAfterClose = false;
    }
};

TEST(PageModel, WorkThatOutlivesItsPageStopsAtTheGuard) {
    Completion<int> answer;
    int seen = 0;
    // Starts true so that the false at the end proves the second load got past its guard.
    bool touched = true;
    auto* model = new SlowModel(PageScope{});
    startDetached(model->load(answer, seen, touched));
    delete model;
    answer.setValue(7);
    EXPECT_EQ(seen, 0);

    Completion<int> second;
    SlowModel open(PageScope{});
    startDetached(open.load(second, seen, touched));
    second.setValue(9);
    EXPECT_EQ(seen, 9);
    EXPECT_FALSE(touched);
}

// A reload supersedes the one before it, but the page's other work (a
// favourite being saved) still counts.
class ReloadingModel : public PageModel {
public:
    using PageModel::PageModel;
    Liveness::Guard reload() { return beginAttempt(); }
    Liveness::Guard page() const { return alive(); }
    void abandon() { abandonAttempts(); }
};

TEST(PageModel, AnAttemptSupersedesTheLastOneAndLeavesThePageGuardAlone) {
    auto model = std::make_unique<ReloadingModel>(PageScope{});
    const auto page = model->page();
    const auto first = model->reload();
    const auto second = model->reload();
    EXPECT_TRUE(first.stale());
    EXPECT_FALSE(second.stale());
    EXPECT_FALSE(page.stale());
    // Makes the open attempt stale without beginning another.
    model->abandon();
    EXPECT_TRUE(second.stale());
    EXPECT_FALSE(page.stale());
    const auto third = model->reload();
    model.reset();
    EXPECT_TRUE(third.stale());
    EXPECT_TRUE(page.stale());
}

} // namespace
} // namespace zm::ui
