/*
 * Checks the wording of a redeem result and the way RedeemModel submits a code: what it posts,
 * what it shows afterwards and when the account summary is fetched again. The fixture's container
 * swaps in a fake API and a counted summary fetch, and a standing watch on the summary keeps that
 * provider in use. Tests go through redeem(), which types the code, starts the coroutine and runs
 * the event loop, and then compare the model's state and the two counts.
 */
#include "core/async/virtual_clock.h"
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/common/data/api_calls_provider.h"
#include "features/redeem/presentation/redeem_model.h"
#include "features/redeem/presentation/redeem_texts.h"
#include "features/session/state/session_controller.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/fake_ui.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

namespace zm::redeem {
namespace {

TEST(RedeemTexts, ResultLine) {
    // Built in local time, so the expected text does not depend on the machine's time zone. The 59
    // seconds are cut, not rounded: 08:05:59 shows as 08:05.
    const QDateTime expiry(QDate(2025, 1, 31), QTime(8, 5, 59), Qt::LocalTime);
    // An extending card is titled by the days it adds, here 30; otherwise the title names the
    // card. Without an expiry the line simply ends after the traffic part.
    const struct {
        RedeemResult result;
        const char* title;
        const char* line;
    } cases[] = {
        {{QStringLiteral("月卡"), 30, 2, 3, true, true, expiry},
         "已在当前到期时间上增加 30 天",
         "L2 · 3 台设备 · 不限流量 · 到期 2025-01-31 08:05"},
        {{QStringLiteral("周卡"), 7, 0, 1, false, false, std::nullopt},
         "已开通周卡",
         "L0 · 1 台设备 · 按卡面流量"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redeemResultTitle(c.result), QString::fromUtf8(c.title));
        EXPECT_EQ(redeemResultLine(c.result), QString::fromUtf8(c.line));
    }
}

class RedeemModelTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::FakeApi api;
    int summaryFetches = 0;
    // `api` is a member, so the provider gets a shared_ptr that owns nothing: made from an empty
    // shared_ptr<void>, it points at `api` and will not delete it.
    ProviderContainer container{{
        data::apiCallsProvider.overrideWithValue(
            std::shared_ptr<data::ApiCalls>(std::shared_ptr<void>(), &api)),
        meProvider.overrideWith([this](Ref&) -> Task<json::Json> {
            ++summaryFetches;
            co_return json::Json::object();
        }),
    }};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    // The summary as the home screen keeps it.
    Watch<AsyncValue<json::Json>> summary = container.watch(meProvider);
    // Declared last, so the model goes before the container, navigator and overlays that its scope
    // points to.
    std::unique_ptr<RedeemModel> model =
        std::make_unique<RedeemModel>(ui::PageScope{&container, &navigator, &overlays});

    // The coroutine runs detached, so its effects are awaited by a fixed number of event loop
    // rounds; a redeem that hangs fails a check instead of blocking the test.
    void redeem(const QString& input) {
        model->setInput(input);
        startDetached(model->redeemCode());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Counts POST requests alone, so reads through the same fake would not disturb the number.
    std::size_t posts() const {
        return std::size_t(std::count_if(api.requests.begin(), api.requests.end(),
                                         [](const auto& r) { return r.method == QLatin1String("POST"); }));
    }
};

TEST_F(RedeemModelTest, ASuccessShowsTheResultAndFetchesTheSummaryAgain) {
    // Blank after trimming: nothing is sent.
    redeem(QStringLiteral("   "));
    EXPECT_EQ(posts(), 0u);

    api.answer(
        {{"card_name", "月卡"}, {"duration_days", 30}, {"extended", true}, {"tier", 1}, {"device_limit", 2}});
    const int before = summaryFetches;
    redeem(QStringLiteral(" ZMMONTH-1 "));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(api.last().options.json->at("code"), "ZMMONTH-1");
    // Exactly one more fetch for one successful redeem.
    EXPECT_EQ(summaryFetches, before + 1);
    EXPECT_TRUE(model->hasResult());
    EXPECT_EQ(model->resultTitle(), QStringLiteral("已在当前到期时间上增加 30 天"));
    EXPECT_TRUE(model->input().isEmpty());
    EXPECT_FALSE(model->busy());

    // A refused code keeps the earlier result and the input as typed.
    api.raise(ApiException(40401, QStringLiteral("兑换码不存在")));
    redeem(QStringLiteral("ZMBAD"));
    EXPECT_EQ(model->errorText(), QStringLiteral("兑换码不存在"));
    EXPECT_EQ(model->input(), QStringLiteral("ZMBAD"));
    EXPECT_TRUE(model->hasResult());
    EXPECT_EQ(summaryFetches, before + 1);

    // "已使用": the summary is fetched again too.
    api.raise(ApiException(40902, QStringLiteral("已使用")));
    redeem(QStringLiteral("ZMMONTH-1"));
    EXPECT_EQ(model->errorText(), QStringLiteral("已使用"));
    // The two refusals differ: 40401 left the count at before + 1, while 40902 moves it to before
    // + 2.
    EXPECT_EQ(summaryFetches, before + 2);

    // A transport error brings no message from the service, so the page falls back to its own
    // general text.
    api.raise(TransportError(TransportError::Kind::Refused, QStringLiteral("refused")));
    redeem(QStringLiteral("ZMMONTH-2"));
    EXPECT_EQ(model->errorText(), QStringLiteral("兑换失败，请稍后再试"));
    EXPECT_FALSE(model->busy());
}

TEST_F(RedeemModelTest, OneRedeemAtATimeAndItsEffectOutlivesThePage) {
    // A summary fetch that waits holds the first redeem open.
    const int before = summaryFetches;
    // Declared before the container whose fetch waits on it, so it outlives that container.
    Completion<> fetched;
    // A separate container with the same API and counter, because the fixture's summary fetch
    // finishes at once and could not hold a redeem open.
    ProviderContainer slow{{
        data::apiCallsProvider.overrideWithValue(
            std::shared_ptr<data::ApiCalls>(std::shared_ptr<void>(), &api)),
        meProvider.overrideWith([&](Ref&) -> Task<json::Json> {
            ++summaryFetches;
            co_await fetched.wait();
            co_return json::Json::object();
        }),
    }};
    auto page = std::make_unique<RedeemModel>(ui::PageScope{&slow, &navigator, &overlays});
    page->setInput(QStringLiteral("ZMMONTH-1"));
    startDetached(page->redeemCode());
    startDetached(page->redeemCode()); // Enter pressed twice
    EXPECT_TRUE(page->busy());
    // The second call finds the model busy and posts nothing.
    EXPECT_EQ(posts(), 1u);
    // The page goes away while its redeem is still waiting. Completing the fetch afterwards
    // resumes the coroutine, which has to finish without the model.
    page.reset();
    fetched.setValue();
    EXPECT_EQ(summaryFetches, before + 1);
}

} // namespace
} // namespace zm::redeem
