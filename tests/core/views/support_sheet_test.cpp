/*
 * Opens the support sheet over a page and follows it to its end: after a copy, after a refused
 * copy, and with no link to show. The scene object starts the sheet in a detached coroutine and
 * sets a flag when that returns, which tells a sheet still waiting from one that has finished. The
 * link and the clipboard come in through provider overrides, and the snack's time runs on the
 * harness clock.
 */
#include "core/async/detached.h"
#include "core/ui/ui_providers.h"
#include "core/views/support_sheet.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm {
namespace {

const QString kLink = QStringLiteral("https://t.me/zomel_help");

struct SupportScene {
    explicit SupportScene(QString link)
        : harness({supportLinkProvider.overrideWithValue(std::move(link)),
                   ui::clipboardProvider.overrideWithValue(clipboard)}) {
        page = harness.showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Theme/ZmPage.qml")));
    }

    // Opens the sheet as a page model would; `closed` turns true when it returns.
    void open() {
        // The object is passed as a parameter and not captured: a coroutine keeps its parameters
        // in its own frame, while captures would die with the temporary lambda at the first
        // suspension.
        startDetached([](SupportScene* self) -> Task<void> {
            co_await showSupportSheet(self->harness.scope());
            self->closed = true;
        }(this));
        harness.scene().settle(300);
    }

    // Must stay above the harness, whose initializer hands this pointer to the clipboard override;
    // members are built in the order they are declared.
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    test::PageHarness harness;
    QQuickItem* page = nullptr;
    bool closed = false;
};

TEST(SupportSheet, CopiesTheLinkThenClosesAndConfirms) {
    SupportScene s(kLink);
    ASSERT_TRUE(s.page);
    EXPECT_TRUE(supportAvailable(s.harness.container()));
    s.open();
    ASSERT_EQ(s.harness.overlays().entries().size(), 1);
    EXPECT_TRUE(s.harness.overlays().top()->dragHandle());
    auto& scene = s.harness.scene();
    EXPECT_TRUE(scene.showsText(QStringLiteral("Telegram 客服")));
    EXPECT_TRUE(
        scene.showsText(QStringLiteral("在 Telegram 里联系我们。请不要把密码或账户密钥发给任何人。")));
    auto* link = scene.find(QStringLiteral("supportLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("text").toString(), kLink);
    EXPECT_TRUE(link->property("selectByMouse").toBool());
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    scene.click(QStringLiteral("copySupportLink"));
    EXPECT_EQ(s.clipboard->copied, QStringList{kLink});
    EXPECT_TRUE(s.harness.overlays().entries().isEmpty());
    EXPECT_EQ(s.harness.overlays().snackText(), "已复制客服链接");
    ASSERT_TRUE(scene.waitFor([&] { return s.closed; }));
    s.harness.clock().advance(std::chrono::seconds(4));
    EXPECT_FALSE(s.harness.overlays().snackShown());
}

TEST(SupportSheet, ARefusedCopyKeepsTheSheetOpenForSelectingByHand) {
    SupportScene s(kLink);
    s.clipboard->refuse = true;
    s.open();
    s.harness.scene().click(QStringLiteral("copySupportLink"));
    EXPECT_EQ(s.harness.overlays().entries().size(), 1);
    EXPECT_EQ(s.harness.overlays().snackText(), "复制失败，请长按链接复制");
    EXPECT_FALSE(s.closed);
    // Ends the waiting coroutine before the scene object goes away, since it still writes to that
    // object when it resumes.
    s.harness.overlays().top()->dismiss();
    EXPECT_TRUE(s.harness.scene().waitFor([&] { return s.closed; }));
}

TEST(SupportSheet, WithoutASupportLinkNothingOpens) {
    SupportScene s(QString{});
    EXPECT_FALSE(supportAvailable(s.harness.container()));
    s.open();
    // The call returns without waiting for anyone, so the flag is set although no sheet was ever
    // on screen.
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.harness.overlays().entries().isEmpty());
}

} // namespace
} // namespace zm
