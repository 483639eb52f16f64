/*
 * Tests the About page at two levels. Plain function tests cover the wording for releases and
 * failures and the check on service links, then scene tests load the real QML page with its model.
 * In a scene the release request goes to a gated answer: a click starts the check, the page stays
 * in its checking state, and the test decides when a document or an error arrives. Clipboard and
 * clock belong to the test too, so copied links, refused copies and passing notices can be checked
 * without real delays.
 */
#include "core/network/api/api_exception.h"
#include "core/ui/ui_providers.h"
#include "features/settings/presentation/about_model.h"
#include "features/update/state/update_providers.h"
#include "tests/features/settings/gated_answers.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::settings {
namespace {

using json::Json;

const QUrl kAboutPage(QStringLiteral("qrc:/qt/qml/Zomel/Settings/AboutPage.qml"));

// Builds the service's answer about the latest release. Version and notes stay fixed, so a test
// changes only what decides the outcome: the build, the oldest supported build and the link.
Json releaseDocument(int build, int minimum, const char* url = "https://zomelvpn.com/dl/setup.exe") {
    return Json{{"version", "1.2.0"},
                {"build", build},
                {"min_supported_build", minimum},
                {"notes", "修复了一些问题"},
                {"url", url}};
}

TEST(AboutMessages, EveryOutcomeHasItsLine) {
    // The running build is 100.
    struct Release {
        int build, minimum;
        const char* message;
    };
    // Only a build above the running one counts as new, so 100 and 99 both read as up to date.
    // With build 101 the minimum decides: 100 still meets a minimum of 100, but falls short of 101
    // and gets the line that asks for an upgrade.
    for (const Release c :
         {Release{100, 1, "当前已是最新版本"}, Release{99, 1, "当前已是最新版本"},
          Release{101, 100, "发现新版本 1.2.0"}, Release{101, 101, "发现新版本 1.2.0 · 请升级后使用"}}) {
        SCOPED_TRACE(c.build);
        const auto release = update::AppRelease::fromLatest(releaseDocument(c.build, c.minimum), 100);
        EXPECT_EQ(releaseMessage(release, 100), QString::fromUtf8(c.message));
    }

    struct Failure {
        // Held as an exception_ptr so that one table can carry unrelated exception types, as a
        // catch-all handler would pass them on.
        std::exception_ptr error;
        const char* message;
    };
    // Only two kinds of failure get a line of their own: code 40401, and a FormatError with text,
    // which is shown as it is. Another service code, an empty FormatError and any other exception
    // here fall back to the general line, so the service's own wording stays hidden.
    const Failure failures[] = {
        {std::make_exception_ptr(ApiException(40401, QStringLiteral("not found"))),
         "尚未发布正式版本，暂时没有可用的安装包。"},
        {std::make_exception_ptr(ApiException(50001, QStringLiteral("服务繁忙"))),
         "暂时无法检查更新，请稍后重试。"},
        {std::make_exception_ptr(FormatError(QStringLiteral("更新信息无效"))), "更新信息无效"},
        {std::make_exception_ptr(FormatError(QString())), "暂时无法检查更新，请稍后重试。"},
        {std::make_exception_ptr(StateError(QStringLiteral("offline"))), "暂时无法检查更新，请稍后重试。"},
        {std::make_exception_ptr(std::runtime_error("boom")), "暂时无法检查更新，请稍后重试。"},
    };
    for (const Failure& c : failures)
        EXPECT_EQ(releaseFailureMessage(c.error), QString::fromUtf8(c.message)) << c.message;
}

TEST(AboutMessages, OnlySafeServiceLinksCount) {
    // The first link passes. The second is dropped for using http, the third for the user name in
    // front of the host.
    const ServiceLinks links = checkedServiceLinks(QStringLiteral("https://zomelvpn.com"),
                                                   QStringLiteral("http://zomelvpn.com/privacy"),
                                                   QStringLiteral("https://user@zomelvpn.com/terms"));
    EXPECT_EQ(links.website, "https://zomelvpn.com");
    EXPECT_FALSE(links.privacy);
    EXPECT_FALSE(links.terms);
    // Port 70000 lies above 65535, the highest port there is, so the link is dropped although its
    // scheme and host are fine.
    EXPECT_FALSE(checkedServiceLinks({}, {}, QStringLiteral("https://zomelvpn.com:70000/t")).terms);
    EXPECT_FALSE(checkedServiceLinks({}, {}, {}).website);
}

// The request callback holds this and reads latest, so a scene must stay where it was built.
// latest and clipboard are declared before harness and are therefore destroyed after it, which
// keeps them valid for as long as the page can use them.
struct AboutScene {
    explicit AboutScene(ServiceLinks links = {}) {
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{
                serviceLinksProvider.overrideWithValue(links),
                ui::clipboardProvider.overrideWithValue(clipboard),
                update::appInfoApiProvider.overrideWithValue(
                    std::make_shared<update::AppInfoApi>([this](QueryMap) { return latest.next(); }, 100)),
            },
            QSize(440, 1400));
        model = new AboutModel(harness->scope());
        page = harness->showPage(kAboutPage, model);
    }

    test::QmlScene& scene() { return harness->scene(); }
    QQuickItem* item(const char* name) { return scene().find(QString::fromLatin1(name)); }
    QString snack() { return harness->overlays().snackText(); }

    // Holds back the answer to each release request until the test calls answer or fail, and
    // counts the requests in calls.
    test::GatedAnswers<Json> latest;
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::unique_ptr<test::PageHarness> harness;
    AboutModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(AboutPage, TheCheckRunsOnceAtATimeAndReportsWhatItFound) {
    AboutScene s;
    ASSERT_TRUE(s.page);
    auto& scene = s.scene();
    for (const char* text :
         {"关于ZomelVPN", "ZomelVPN", "为Zomel社区而生的VPN，您的安全Zomel守护！", "1.0.0+100",
          "开发演示版 · VPN 连接为模拟模式，尚未发布正式安装包。", "检查更新"})
        EXPECT_TRUE(scene.showsText(QString::fromUtf8(text))) << text;

    scene.click(QStringLiteral("checkRelease"));
    scene.click(QStringLiteral("checkRelease"));
    // Calling the model directly goes around the disabled button, so the model must refuse a
    // second check by itself.
    s.model->check();
    EXPECT_EQ(s.latest.calls, 1);
    EXPECT_TRUE(scene.showsText(QStringLiteral("正在检查…")));
    EXPECT_FALSE(s.item("checkRelease")->isEnabled());

    // Build 101 with a minimum of 101, seen from the running build 100, gives the line that asks
    // for an upgrade.
    s.latest.answer(releaseDocument(101, 101));
    ASSERT_TRUE(
        scene.waitFor([&] { return scene.showsText(QStringLiteral("发现新版本 1.2.0 · 请升级后使用")); }));
    EXPECT_TRUE(scene.showsText(QStringLiteral("修复了一些问题")));
    auto* link = s.item("releaseLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("text").toString(), "https://zomelvpn.com/dl/setup.exe");
    scene.click(QStringLiteral("copyReleaseLink"));
    EXPECT_EQ(s.clipboard->last(), "https://zomelvpn.com/dl/setup.exe");
    EXPECT_EQ(s.snack(), "链接已复制");
    // The notes come from the service, so they must be shown as plain text and not be interpreted
    // as markup.
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    // A new check clears the last result; an unsafe link shows no link.
    s.harness->clock().advance(std::chrono::seconds(4));
    scene.click(QStringLiteral("checkRelease"));
    // Checked before the new answer is released: the old message and notes must go when the check
    // starts, not when it ends.
    EXPECT_FALSE(s.item("releaseMessage"));
    EXPECT_FALSE(s.item("releaseNotes"));
    s.latest.answer(releaseDocument(100, 1, "http://zomelvpn.com/dl/setup.exe"));
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("当前已是最新版本")); }));
    EXPECT_FALSE(s.item("releaseLink"));
    EXPECT_FALSE(s.item("copyReleaseLink"));

    // A failed check leaves no release shown.
    scene.click(QStringLiteral("checkRelease"));
    s.latest.fail(std::make_exception_ptr(ApiException(40401, QStringLiteral("none"))));
    ASSERT_TRUE(scene.waitFor(
        [&] { return scene.showsText(QStringLiteral("尚未发布正式版本，暂时没有可用的安装包。")); }));
    EXPECT_FALSE(s.item("releaseNotes"));
    // The button has to come back after a failure too, or the user could not try again.
    EXPECT_TRUE(s.item("checkRelease")->isEnabled());
}

TEST(AboutPage, LinkRowsCopyOrWaitForTheRelease) {
    {
        // Without links the rows are still there, but pressing them neither copies nor shows a
        // notice. The inner block ends this scene before the next one is built.
        AboutScene s;
        for (const char* row : {"link-website", "link-privacy", "link-terms"}) {
            ASSERT_TRUE(s.item(row)) << row;
            EXPECT_EQ(s.item(row)->property("subtitle").toString(), "正式发布前提供") << row;
            s.scene().click(QString::fromLatin1(row));
        }
        EXPECT_TRUE(s.clipboard->copied.isEmpty());
        EXPECT_FALSE(s.harness->overlays().snackShown());
    }
    // The third link is left empty, so one scene shows both kinds of row: two that copy and one
    // that waits for the release.
    AboutScene s(checkedServiceLinks(QStringLiteral("https://zomelvpn.com"),
                                     QStringLiteral("https://zomelvpn.com/privacy"), {}));
    EXPECT_EQ(s.item("link-website")->property("subtitle").toString(), "点按复制 · https://zomelvpn.com");
    EXPECT_EQ(s.item("link-terms")->property("subtitle").toString(), "正式发布前提供");
    s.scene().click(QStringLiteral("link-privacy"));
    EXPECT_EQ(s.clipboard->last(), "https://zomelvpn.com/privacy");
    EXPECT_EQ(s.snack(), "链接已复制");
    // Lets the notice of the first copy run out, so the text read below belongs to the refused
    // copy.
    s.harness->clock().advance(std::chrono::seconds(4));
    s.clipboard->refuse = true;
    s.scene().click(QStringLiteral("link-website"));
    EXPECT_EQ(s.snack(), "复制失败，请长按链接复制");
}

} // namespace
} // namespace zm::settings
