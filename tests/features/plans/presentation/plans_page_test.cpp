/*
 * Drives the plans page in a QML scene whose data sources are replaced: the plan list stays
 * pending until a test answers or fails it, the account summary is built locally and counted, and
 * trial claims go to a fake API. PlansScene wires these overrides and shows the page; the tests
 * then act on items found by object name and read the visible text. Results arrive asynchronously,
 * so a test waits for a telling text or item before it checks the rest.
 */
#include "core/network/api/api_exception.h"
#include "core/storage/durable_id_store.h"
#include "core/views/support_sheet.h"
#include "features/plans/data/plans_providers.h"
#include "features/plans/presentation/plans_model.h"
#include "features/session/state/session_controller.h"
#include "features/trial/data/trial_providers.h"
#include "tests/features/settings/gated_answers.h"
#include "tests/features/support/fake_api.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::plans {
namespace {

using json::Json;

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Plans/PlansPage.qml"));

// A null `blocked` gives an account that has a plan. Any other text gives an entitlement with that
// reason and no plan name.
Json summary(const char* blocked) {
    return Json{{"entitlement", blocked ? Json{{"blocked_reason", blocked}} : Json{{"plan_name", "月卡"}}}};
}

// `days` is empty for a plan without a duration, such as a traffic pack. The price is the same for
// all plans built here, so tests tell them apart by code, name and badge.
PlanItem plan(const char* code, const char* name, const char* type, std::optional<qint64> days,
              std::optional<QString> badge = std::nullopt) {
    PlanItem p;
    p.code = QString::fromUtf8(code);
    p.name = QString::fromUtf8(name);
    p.type = QString::fromUtf8(type);
    p.listPrice = QStringLiteral("9.90");
    p.durationDays = days;
    p.badge = std::move(badge);
    return p;
}

struct PlansScene {
    // `blocked` is kept as a bare pointer and read again at each summary fetch, so it must outlive
    // the scene; the tests pass literals or null.
    PlansScene(const char* blocked, trial::TrialStatus status, QString supportLink = {}) {
        // The overrides capture `this`, so a scene has to stay at the address where it was built.
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{
                plansProvider.overrideWith([this](Ref&) { return plans.next(); }),
                meProvider.overrideWith([this, blocked](Ref&) -> Task<Json> {
                    // Counted on every fetch, which lets a test see that an action caused another
                    // one.
                    ++summaries;
                    co_return summary(blocked);
                }),
                trial::trialStatusProvider.overrideWithValue(status),
                trial::trialApiProvider.overrideWithValue(std::make_shared<trial::TrialApi>(
                    api.source(), [this]() -> std::shared_ptr<DurableIdStore> { return ids; })),
                supportLinkProvider.overrideWithValue(std::move(supportLink)),
            },
            QSize(440, 1600));
        page = harness->showPage(kPage, new PlansModel(harness->scope()));
    }

    test::QmlScene& scene() { return harness->scene(); }
    bool shows(const char* text) { return scene().showsText(QString::fromUtf8(text)); }
    bool waitShows(const char* text) {
        return scene().waitFor([&] { return shows(text); });
    }

    test::GatedAnswers<std::vector<PlanItem>> plans;
    test::FakeApi api;
    test::FakePreferencesStore prefs;
    // Built from `prefs`, which therefore has to be declared above it.
    std::shared_ptr<DurableIdStore> ids = std::make_shared<SharedPrefsDurableIdStore>(prefs);
    int summaries = 0;
    // Declared after the fakes that its overrides reach through `this`, so it is destroyed while
    // they still exist.
    std::unique_ptr<test::PageHarness> harness;
    QQuickItem* page = nullptr;
};

TEST(PlansPage, ListsPlansByDurationAndOpensTheChosenOne) {
    PlansScene s(nullptr, {});
    ASSERT_TRUE(s.page);
    // Nothing has been answered yet, so the page is still in its loading state.
    EXPECT_NE(s.scene().find(QStringLiteral("plansSkeleton")), nullptr);
    // Answered out of order on purpose: 365 days, none, 30, 90. The page has to sort them to 30,
    // 90, 365 and put the pack without a duration last.
    s.plans.answer({plan("year", "年卡", "TIME", 365), plan("pack", "流量包 100G", "TRAFFIC", std::nullopt),
                    plan("month", "月卡", "TIME", 30, QStringLiteral("推荐")),
                    plan("quarter", "三个月", "TIME", 90, QStringLiteral("热卖"))});
    ASSERT_TRUE(s.waitShows("选择时长"));

    auto& scene = s.scene();
    // Scene coordinates let cards with different parents be compared. While neither card exists
    // both calls give -1, and -1 < -1 keeps the wait below going.
    const auto y = [&](const char* code) {
        auto* card = scene.find(QStringLiteral("planCard_") + QLatin1String(code));
        return card ? card->mapToScene({0, 0}).y() : -1.0;
    };
    ASSERT_TRUE(scene.waitFor([&] { return y("month") < y("quarter"); }));
    EXPECT_LT(y("quarter"), y("year"));
    EXPECT_LT(y("year"), y("pack"));
    // The 90-day plan is named 三个月, yet its line is expected to read 季卡, so that wording does not
    // come from the plan's name.
    for (const char* text : {"季卡 · 90 天 · 不限流量", "推荐", "热卖", "流量包", "其他", "9.90", "有兑换码"})
        EXPECT_TRUE(s.shows(text)) << text;
    // An account with a plan sees no trial offer.
    EXPECT_EQ(scene.find(QStringLiteral("trialCard")), nullptr);
    EXPECT_FALSE(s.shows("新用户免费试用 24 小时"));

    // The harness's navigator records the steps and the page stays up, so the second click still
    // finds its button.
    scene.click(QStringLiteral("planCard_quarter"));
    scene.click(QStringLiteral("plansRedeem"));
    const auto& steps = s.harness->navigator().steps;
    // Asserted rather than expected, since the lines below index into the steps.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].location, QStringLiteral("/plans/confirm"));
    // The chosen plan travels as its code in `extra`; the path is the same whichever card is
    // clicked.
    EXPECT_EQ(steps[0].extra.toString(), QStringLiteral("quarter"));
    EXPECT_EQ(steps[1].location, QStringLiteral("/settings/redeem"));
    // Names and badges are shown as plain text, so markup inside them would not be interpreted.
    EXPECT_TRUE(scene.richTextItems().isEmpty());
}

// A long badge, on the highlighted plan's pill or as another plan's tag, is
// cut short inside its card.
TEST(PlansPage, ALongBadgeStaysInsideItsCard) {
    PlansScene s(nullptr, {});
    const QString badge = QStringLiteral("限时特惠·老用户专享·续费立减·再送七天·不限设备数量");
    s.plans.answer({plan("month", "月卡", "TIME", 30, badge), plan("quarter", "三个月", "TIME", 90, badge)});
    auto& scene = s.scene();
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("planCard_quarter")) != nullptr; }));
    // Truncation and sizes are read below, so the layout has to come to rest first.
    scene.settle();
    // Four names are looked up, two for each card, and a card carries its badge under one of them.
    // The count makes the test fail if the badges are not found at all, when the checks in the
    // loop would not run.
    int seen = 0;
    for (const char* code : {"month", "quarter"}) {
        const QRectF card = test::sceneRect(*scene.find(QStringLiteral("planCard_") + QLatin1String(code)));
        for (const QString& name : {QStringLiteral("planBadge_"), QStringLiteral("planTag_")}) {
            QQuickItem* text = scene.find(name + QLatin1String(code));
            if (!text)
                continue;
            ++seen;
            EXPECT_TRUE(text->property("truncated").toBool()) << code;
            EXPECT_TRUE(card.contains(test::sceneRect(*text))) << code;
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST(PlansPage, FailureRetriesAndAnEmptyListOffersRedeemCodes) {
    PlansScene s("NO_PLAN", trial::TrialStatus{false, QStringLiteral("DISABLED")});
    s.plans.fail();
    ASSERT_TRUE(s.waitShows("套餐没有加载出来"));
    EXPECT_TRUE(s.shows("网络不太好。过一会儿再试，也可以联系客服。"));
    // No support link configured: no support button.
    EXPECT_EQ(s.scene().find(QStringLiteral("plansSupport")), nullptr);

    s.scene().click(QStringLiteral("plansRetry"));
    // The first call came from opening the page and the second from the retry. Waiting for it
    // ensures that the answer below goes to the retry.
    ASSERT_TRUE(s.scene().waitFor([&] { return s.plans.calls == 2; }));
    // While the retry loads, the skeleton stands in the error's place.
    EXPECT_NE(s.scene().find(QStringLiteral("plansSkeleton")), nullptr);
    EXPECT_EQ(s.scene().find(QStringLiteral("plansLoadError")), nullptr);
    s.plans.answer({});
    ASSERT_TRUE(s.waitShows("还没有可购买的套餐"));
    // A trial that is switched off is explained even though the list is empty.
    EXPECT_TRUE(s.shows("免费试用暂时关闭。"));
    EXPECT_FALSE(s.shows("选择时长"));

    PlansScene other("NO_PLAN", {}, QStringLiteral("https://t.me/zomel_help"));
    // The add-on lasts 30 days like a month plan but does not count as sold by duration: the type
    // decides, not the presence of days.
    other.plans.answer({plan("addon", "加一台", "ADDON", 30)});
    ASSERT_TRUE(other.waitShows("现在没有按时长卖的套餐。"));
    EXPECT_TRUE(other.shows("和当前套餐一起到期"));
    // Neither eligible nor disabled: nothing of the offer.
    EXPECT_EQ(other.scene().find(QStringLiteral("trialCard")), nullptr);
}

TEST(PlansPage, TrialClaimShowsTheServiceErrorThenTheGrant) {
    PlansScene s("NO_PLAN", trial::TrialStatus{true, std::nullopt});
    s.plans.answer({plan("month", "月卡", "TIME", 30)});
    ASSERT_TRUE(s.waitShows("新用户免费试用 24 小时"));
    // Taken once the page is up, so the fetch made by opening it does not count as the claim's
    // refresh.
    const int before = s.summaries;

    s.api.raise(ApiException(40901, QStringLiteral("该设备已领取过试用")));
    // By the keyboard as by a click.
    ASSERT_TRUE(test::tabTo(s.scene(), QStringLiteral("trialClaim")));
    EXPECT_TRUE(test::focusRing(s.scene()));
    s.scene().pressKey(Qt::Key_Return);
    ASSERT_TRUE(s.waitShows("该设备已领取过试用"));
    EXPECT_TRUE(s.shows("免费试用 24 小时"));
    // A refused claim leaves the button usable, and the second attempt below depends on that.
    EXPECT_TRUE(s.scene().find(QStringLiteral("trialClaim"))->isEnabled());

    s.api.answer(Json{{"status", "ACTIVE"},
                      {"expire_at", "2030-03-07T01:05:00Z"},
                      {"tier", 1},
                      {"device_limit", 3},
                      {"duration_hours", 24},
                      {"active", true}});
    s.scene().click(QStringLiteral("trialClaim"));
    ASSERT_TRUE(s.waitShows("试用已开通"));
    // Success clears the earlier refusal as well as taking the button away.
    EXPECT_FALSE(s.shows("该设备已领取过试用"));
    EXPECT_EQ(s.scene().find(QStringLiteral("trialClaim")), nullptr);
    // The list, the trial status and the summary come from overrides and send nothing through this
    // API, so the last request is the claim.
    EXPECT_EQ(s.api.last().path, QStringLiteral("/v1/trial"));
    // The claim refreshes the account summary.
    EXPECT_TRUE(s.scene().waitFor([&] { return s.summaries > before; }));
}

} // namespace
} // namespace zm::plans
