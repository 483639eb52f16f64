/*
 * These tests drive the real settings page, loaded from its QML resource, through a harness that
 * fakes navigation, the clipboard and the clock. Each test builds a scene from provider overrides,
 * clicks rows by object name, and then reads the recorded navigation steps, the overlays or the
 * snack text. Loading and refreshing run on answers held back by the test, so the states in
 * between can be seen. The update checks use a real HTTP exchange with a local release board, so
 * they pump events until the reply has been handled.
 */
#include "app/shell/update_prompt.h"
#include "core/async/completion.h"
#include "core/storage/env.h"
#include "core/ui/ui_providers.h"
#include "core/views/support_sheet.h"
#include "features/session/state/session_controller.h"
#include "features/settings/presentation/settings_model.h"
#include "features/update/data/update_folder.h"
#include "features/update/state/update_providers.h"
#include "tests/core/network/support/pump.h"
#include "tests/features/settings/gated_answers.h"
#include "tests/features/update/release_fixture.h"
#include "tests/support/page_scene.h"
#include "tests/support/refresh_pull.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::settings {
namespace {

using json::Json;

const QUrl kSettingsPage(QStringLiteral("qrc:/qt/qml/Zomel/Settings/SettingsPage.qml"));

// Account summary as the provider would deliver it. The balance is text with a trailing zero,
// "12.500", which the page must show as "12.5 USDT". The account number can be changed so that a
// refreshed summary is told apart from the previous one.
Json summary(const char* accountNo = "A100001") {
    return Json{{"account_no", accountNo},
                {"backup_acknowledged", true},
                {"balance", "12.500"},
                {"entitlement", {{"device_count", 2}, {"device_limit", 3}}}};
}

// Holds one shown page with its model and fakes. The harness must exist before the model, which
// takes its scope and overlays, and the model before the page, which is shown with it.
struct SettingsScene {
    explicit SettingsScene(std::vector<Override> overrides, QString supportLink = {}) {
        // Appended after the caller's overrides, so positions in the caller's list do not shift.
        overrides.push_back(supportLinkProvider.overrideWithValue(std::move(supportLink)));
        overrides.push_back(ui::clipboardProvider.overrideWithValue(clipboard));
        harness = std::make_unique<test::PageHarness>(std::move(overrides), QSize(440, 1500));
        model =
            new SettingsModel(harness->scope(), std::make_shared<shell::RootUpdateView>(harness->overlays()));
        page = harness->showPage(kSettingsPage, model);
    }

    test::QmlScene& scene() { return harness->scene(); }
    std::vector<test::FakeNavigator::Step>& steps() { return harness->navigator().steps; }
    // Waits for the named item to appear and returns false if it does not, so callers can stop
    // with ASSERT_TRUE before they click it.
    bool shows(const char* name) {
        return scene().waitFor([&] { return scene().find(QString::fromLatin1(name)) != nullptr; });
    }

    // The initializer runs before the constructor body, so the fake is ready when it goes into the
    // overrides. The test keeps this reference to read what was copied.
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::unique_ptr<test::PageHarness> harness;
    SettingsModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(SettingsPage, EveryRowLeadsToItsScreen) {
    SettingsScene s({meProvider.overrideWithValue(summary())}, QStringLiteral("https://t.me/zomel_help"));
    ASSERT_TRUE(s.page);
    ASSERT_TRUE(s.shows("accountCard"));
    auto& scene = s.scene();
    for (const char* text : {"设置", "ACCOUNT · 我的", "ZomelVPN", "A100001", "已确认保存账户密钥",
                             "2 / 3 台设备", "12.5 USDT", "1.0.0+100", "简体中文"})
        EXPECT_TRUE(scene.showsText(QString::fromUtf8(text))) << text;
    // Texts such as the account number come from data, so no item may interpret its text as
    // markup.
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    const std::pair<const char*, const char*> routes[] = {
        {"accountRow", "/settings/account"},
        {"devicesRow", "/settings/devices"},
        {"balanceRow", "/settings/balance"},
        {"trafficRow", "/settings/traffic"},
        {"ordersRow", "/orders"},
        {"redeemRow", "/settings/redeem"},
        {"inviteRow", "/invite"},
        {"connectionRow", "/settings/connection"},
        {"aboutRow", "/settings/about"},
    };
    for (const auto& [row, location] : routes) {
        // Cleared before each click, so exactly one step must come from this row, and index 0 is
        // that step.
        s.steps().clear();
        scene.click(QString::fromLatin1(row));
        ASSERT_EQ(s.steps().size(), 1u) << row;
        EXPECT_EQ(s.steps()[0].kind, "push");
        EXPECT_EQ(s.steps()[0].location, location);
    }

    s.steps().clear();
    // The language row shows a value only: a click neither navigates nor opens an overlay.
    scene.click(QStringLiteral("languageRow"));
    EXPECT_TRUE(s.steps().empty());
    EXPECT_TRUE(s.harness->overlays().entries().isEmpty());

    scene.click(QStringLiteral("supportRow"));
    ASSERT_EQ(s.harness->overlays().entries().size(), 1);
    ASSERT_TRUE(s.shows("copySupportLink"));
    scene.settle(300); // the sheet slides in
    scene.click(QStringLiteral("copySupportLink"));
    EXPECT_EQ(s.clipboard->last(), "https://t.me/zomel_help");
    EXPECT_EQ(s.harness->overlays().snackText(), "已复制客服链接");
}

TEST(SettingsPage, WithoutSupportTheLastCardHasFourRows) {
    SettingsScene s({meProvider.overrideWithValue(summary())});
    ASSERT_TRUE(s.shows("aboutRow"));
    EXPECT_FALSE(s.scene().find(QStringLiteral("supportRow")));
    EXPECT_FALSE(s.scene().showsText(QStringLiteral("联系客服")));
    // Called on the model directly, since there is no row to click: the model itself must also do
    // nothing without a support link.
    s.model->contactSupport();
    EXPECT_TRUE(s.harness->overlays().entries().isEmpty());
}

// The gate is declared before the scene because the provider's lambda refers to it, so it outlives
// the page that calls it. The running call count shows that each step starts exactly one fetch: 1
// for the load, 2 for the retry, 3 and 4 for the two pulls.
TEST(SettingsPage, LoadsThenFailsThenRetriesAndRefreshesKeepingTheContent) {
    test::GatedAnswers<Json> me;
    SettingsScene s({meProvider.overrideWith([&me](Ref&) { return me.next(); })});
    auto& scene = s.scene();
    EXPECT_TRUE(s.shows("settingsLoading"));
    EXPECT_FALSE(scene.find(QStringLiteral("settingsList")));

    me.fail();
    ASSERT_TRUE(s.shows("settingsLoadError"));
    EXPECT_TRUE(scene.showsText(QStringLiteral("设置"))); // the app bar stays
    scene.click(QStringLiteral("reloadButton"));
    ASSERT_EQ(me.calls, 2);
    EXPECT_TRUE(scene.find(QStringLiteral("settingsLoadError"))); // the error stays while it reloads
    me.answer(summary());
    ASSERT_TRUE(s.shows("accountCard"));

    // A pull refetches; the previous content stays until the new one arrives,
    // and the indicator turns until then.
    test::pullDown(scene, scene.find(QStringLiteral("settingsList")));
    ASSERT_EQ(me.calls, 3);
    EXPECT_TRUE(scene.showsText(QStringLiteral("A100001")));
    EXPECT_TRUE(scene.find(QStringLiteral("refreshSpinner")));
    // A different number proves that the new answer replaced the old content, which would
    // otherwise look the same.
    me.answer(summary("A100002"));
    EXPECT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("A100002")); }));
    EXPECT_TRUE(scene.waitFor([&] { return !scene.find(QStringLiteral("refreshSpinner")); }));

    // A failed refresh ends the pull and shows the error view.
    test::pullDown(scene, scene.find(QStringLiteral("settingsList")));
    ASSERT_EQ(me.calls, 4);
    me.fail();
    EXPECT_TRUE(s.shows("settingsLoadError"));
    // The pull indicator must also stop on failure, not just when an answer arrives.
    EXPECT_FALSE(s.model->refresh()->property("running").toBool());
}

// The manual update check over the stand-in's release board.
class SettingsUpdateCheck : public test::ReleaseFixture {
protected:
    // Points the update directory at the fixture's temporary folder, so a test does not touch the
    // user's own application data.
    SettingsUpdateCheck() { env.set(QStringLiteral("LOCALAPPDATA"), temp.path()); }

    // The order matters: the update flow is at index 1, where the failure test replaces it. The
    // lambdas capture the fixture, which outlives the scenes made in the test bodies.
    std::vector<Override> overrides() {
        return {meProvider.overrideWithValue(summary()),
                update::updateFlowProvider.overrideWith([this](Ref&) {
                    return std::make_shared<update::UpdateFlow>(update::UpdateFlowOptions{
                        apiBase(), 100, network(), [this] { return update::updateDirectory(env); },
                        std::make_shared<update::QtDetachedLauncher>()});
                })};
    }
    void publish(int build) {
        board->publish(standin::releaseDocument("1.2.0", build, 1, releases.url("/releases/zomel-setup.exe"),
                                                "installer", "修复了一些问题"));
    }
    // Counted at the server, so a check that was wrongly started twice shows up even if the page
    // hides it.
    int checks() const { return service.count("GET", "/v1/app/latest"); }

    MapEnv env;
};

TEST_F(SettingsUpdateCheck, OffersANewerReleaseAndIgnoresTapsWhileItRuns) {
    publish(120);
    SettingsScene s(overrides());
    ASSERT_TRUE(s.shows("updateRow"));
    auto& scene = s.scene();
    scene.click(QStringLiteral("updateRow"));
    // Until the check and its offer end, the row is disabled and a second
    // tap starts nothing.
    EXPECT_TRUE(s.model->checkingUpdate());
    EXPECT_FALSE(scene.find(QStringLiteral("updateRow"))->property("tappable").toBool());
    // The disabled row would swallow a click, so this goes past it to test the model's own guard.
    s.model->checkForUpdate();
    ASSERT_TRUE(test::pumpUntil([&] { return !s.harness->overlays().entries().isEmpty(); }));
    ASSERT_TRUE(s.shows("updatePrompt"));
    EXPECT_TRUE(scene.showsText(QStringLiteral("修复了一些问题")));
    EXPECT_EQ(checks(), 1);

    // The offer is open: another check adds nothing.
    s.model->checkForUpdate();
    // Gives a wrongly started request time to reach the server before the count is read.
    test::settle(100);
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(s.harness->overlays().entries().size(), 1);
    EXPECT_TRUE(s.model->checkingUpdate());

    s.harness->overlays().top()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return !s.model->checkingUpdate(); }));
    // Dismissing the offer is not a failure, so it ends the check silently.
    EXPECT_FALSE(s.harness->overlays().snackShown());
}

// With nothing published the row says so, in the About screen's words;
// every other failure says that the check could not be made.
TEST_F(SettingsUpdateCheck, EveryFailureShowsTheSnackAndFreesTheRow) {
    struct Case {
        const char* name;
        bool flowBuilds;
        const char* snack;
    };
    for (const Case c : {Case{"nothing published", true, "尚未发布正式版本，暂时没有可用的安装包。"},
                         Case{"no update flow", false, "暂时无法检查更新"}}) {
        SCOPED_TRACE(c.name);
        board->withdraw();
        auto list = overrides();
        // Replaces the flow by its position in overrides(). The builder throws, so this case fails
        // before any request is made. The other case keeps the working flow and fails because the
        // board is empty.
        if (!c.flowBuilds)
            list[1] =
                update::updateFlowProvider.overrideWith([](Ref&) -> std::shared_ptr<update::UpdateFlow> {
                    throw StateError(QStringLiteral("no flow"));
                });
        SettingsScene s(std::move(list));
        ASSERT_TRUE(s.shows("updateRow"));
        s.scene().click(QStringLiteral("updateRow"));
        ASSERT_TRUE(test::pumpUntil([&] { return !s.model->checkingUpdate(); }));
        EXPECT_EQ(s.harness->overlays().snackText(), QString::fromUtf8(c.snack));
        EXPECT_TRUE(s.harness->overlays().entries().isEmpty());
        // Moves the harness clock, not real time, past the snack's display time.
        s.harness->clock().advance(std::chrono::seconds(4));
        EXPECT_FALSE(s.harness->overlays().snackShown());
    }
}

} // namespace
} // namespace zm::settings
