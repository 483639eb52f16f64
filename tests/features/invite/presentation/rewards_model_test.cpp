/*
 * Drives RewardsModel without a page, with requests left open until the test answers them by index
 * in api.calls. The programme information and the current time come from fixture members through
 * overridden providers, so a test changes a member and watches what the model reports. Answering
 * requests late or out of order is how the paging rules are exercised.
 */
#include "core/async/virtual_clock.h"
#include "features/account/data/account_labels.h"
#include "features/common/data/api_calls_provider.h"
#include "features/invite/data/invite_providers.h"
#include "features/invite/presentation/reward_format.h"
#include "features/invite/presentation/rewards_model.h"
#include "tests/features/support/pending_api.h"
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace zm::invite {
namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2025-03-01T00:00:00Z"), Qt::ISODate);

// The release time is one minute after kStart, so a row is frozen at the start and due once now
// has moved by 60 seconds.
json::Json frozen(const char* id) {
    return {{"id", id},
            {"kind", "DAYS"},
            {"status", "PENDING"},
            {"days", 3},
            {"created_at", "2025-02-28T00:00:00Z"},
            {"release_at", "2025-03-01T00:01:00Z"}};
}

class RewardsModelTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::PendingApi api;
    QDateTime now = kStart;
    InviteInfo info;
    // Declared after api, whose shared() it needs while being built. Both lambdas capture the
    // fixture and read info and now when called, not when the container is made.
    ProviderContainer container{{
        data::apiCallsProvider.overrideWithValue(api.shared()),
        inviteInfoProvider.overrideWith([this](Ref&) -> Task<InviteInfo> { co_return info; }),
        inviteNowProvider.overrideWithValue(
            std::make_shared<std::function<QDateTime()>>([this] { return now; })),
    }};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};

    // The scope holds pointers to fixture members. A model owned by the test body is destroyed
    // before them, which keeps the pointers valid.
    std::unique_ptr<RewardsModel> open() {
        return std::make_unique<RewardsModel>(ui::PageScope{&container, &navigator, &overlays});
    }
    static QStringList field(const RewardsModel& model, const char* name) {
        QStringList out;
        for (const QVariant& r : model.rewards())
            out << r.toMap().value(QString::fromLatin1(name)).toString();
        return out;
    }
};

TEST_F(RewardsModelTest, StatusesFollowTheCurrentTimeAndTheHeaderTheProgramme) {
    info.rewardsEnabled = false;
    auto model = open();
    EXPECT_TRUE(model->rewardsDisabled());
    ASSERT_EQ(api.calls.size(), 1u);
    // The same id twice in one page must yield a single row, which is why one status is expected.
    api.calls[0].answer.setValue(test::pageJson({frozen("r1"), frozen("r1")}, std::nullopt));
    EXPECT_EQ(field(*model, "status"), QStringList{"冻结中"});
    EXPECT_EQ(field(*model, "time").front(),
              QStringLiteral("记录时间 · ") + account::accountDateLabel(kStart.addDays(-1)));
    // No request is answered in between: the status is worked out from the current time whenever
    // the rows are read.
    now = kStart.addSecs(60);
    EXPECT_EQ(field(*model, "status"), QStringList{"待发放"});

    // Setting the member is not enough, since the provider has already delivered its value; the
    // invalidation makes it run again and the open model follows.
    info.rewardsEnabled = true;
    (void)container.invalidate(inviteInfoProvider);
    EXPECT_FALSE(model->rewardsDisabled());
}

TEST_F(RewardsModelTest, ARefreshWhileLoadingMoreShowsOnlyTheNewRun) {
    auto model = open();
    api.calls[0].answer.setValue(test::pageJson({frozen("r1")}, "c1"));
    model->load();
    ASSERT_EQ(api.calls.size(), 2u);
    EXPECT_EQ(api.calls[1].cursor, QStringLiteral("c1"));
    model->load(true); // the refresh button
    ASSERT_EQ(api.calls.size(), 3u);
    EXPECT_TRUE(model->rewards().isEmpty());
    // The refresh, call 2, is answered before the older page, call 1. The late r2 belongs to the
    // abandoned run and must not be added beside r9.
    api.calls[2].answer.setValue(test::pageJson({frozen("r9")}, std::nullopt));
    api.calls[1].answer.setValue(test::pageJson({frozen("r2")}, std::nullopt));
    EXPECT_EQ(field(*model, "id"), QStringList{"r9"});

    // A failed first page retries from the start.
    model->load(true);
    // Calls 0 to 2 are used up, so the second refresh is call 3 and its retry becomes call 4.
    api.fail(3);
    EXPECT_TRUE(model->failed());
    model->retry();
    ASSERT_EQ(api.calls.size(), 5u);
    EXPECT_EQ(api.calls[4].cursor, std::nullopt);
}

} // namespace
} // namespace zm::invite
