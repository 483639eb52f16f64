#include "core/views/palette.h"
#include "core/views/scenes/brand_scene.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm {
namespace {

QImage render(QSizeF size, BrandScene scene) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBrandScene(painter, size, scene);
    return image;
}

TEST(BrandScenes, TileCardShiftAndLabels) {
    EXPECT_EQ(sceneTileSide(112), 56);
    EXPECT_EQ(sceneTileSide(139), 56);
    EXPECT_EQ(sceneTileSide(140), 64);
    EXPECT_EQ(sceneTileSide(196), 64);
    // Compact card: the scene starts at 96; full card: at 104.
    EXPECT_EQ(walletCardShift(QSizeF(250, 112)), 76);
    EXPECT_EQ(walletCardShift(QSizeF(320, 112)), 88);
    EXPECT_EQ(walletCardShift(QSizeF(440, 196)), 108);
    EXPECT_EQ(walletCardShift(QSizeF(330, 196)), 90);

    // The logo tile is lime where the scene says, at either height.
    for (const qreal height : {112.0, 196.0}) {
        const QImage card = render(QSizeF(360, height), BrandScene::noContact);
        const qreal side = sceneTileSide(height);
        const QPoint insideTile(int(20 + side * 0.12), int(height / 2 - side * 0.4));
        EXPECT_EQ(card.pixel(insideTile), palette::kLime) << height;
        EXPECT_EQ(qAlpha(card.pixel(1, 1)), 0) << "corners are clipped";
    }
    QStringList labels;
    for (const auto scene :
         {BrandScene::noContact, BrandScene::recover, BrandScene::connect, BrandScene::wallet}) {
        labels << brandSceneLabel(scene);
        EXPECT_FALSE(render(QSizeF(360, 196), scene).isNull());
    }
    EXPECT_EQ(labels, (QStringList{"不需要手机号和邮箱", "从钱包地址转一笔 TRX 找回密码", "一键连接",
                                   "从 TronLink 或 imToken 复制地址"}));
}

// The connect scene's two texts end inside the card, 20 short of its right
// edge as the drawing starts 20 in from its left, at the card of a 320-px
// window (272 wide) as at wider ones: no pixel of their ink or moss lies in
// that margin, and the moss line is drawn.
TEST(BrandScenes, TheConnectScenesTextsStayInsideANarrowCard) {
    const auto near = [](QRgb seen, QRgb colour) {
        return qAlpha(seen) == 255 && std::abs(qRed(seen) - qRed(colour)) +
                                              std::abs(qGreen(seen) - qGreen(colour)) +
                                              std::abs(qBlue(seen) - qBlue(colour)) <
                                          60;
    };
    for (const qreal width : {272.0, 300.0, 392.0}) {
        SCOPED_TRACE(width);
        const QImage card = render(QSizeF(width, 196), BrandScene::connect);
        int inMargin = 0;
        int moss = 0;
        // The rows of the two texts, around C - 9 and C + 13.
        for (int y = 98 - 20; y <= 98 + 22; ++y) {
            for (int x = 0; x < int(width); ++x) {
                const QRgb seen = card.pixel(x, y);
                const bool text = near(seen, palette::kInk) || near(seen, palette::kMoss);
                inMargin += text && x >= int(width) - 20;
                moss += near(seen, palette::kMoss);
            }
        }
        EXPECT_EQ(inMargin, 0);
        EXPECT_GT(moss, 40);
    }
}

TEST(OnboardingScene, PagerCounterBarsAndTheThreeWaysOn) {
    test::PageHarness harness;
    auto& scene = harness.scene();
    // The first frame holds the first page alone (the software renderer
    // draws on this thread).
    qsizetype scenesAtFirstFrame = -1;
    QObject::connect(&scene.view(), &QQuickWindow::frameSwapped, &scene.view(), [&] {
        if (scenesAtFirstFrame < 0)
            scenesAtFirstFrame = scene.findAll(QStringLiteral("brandScene")).size();
    });
    ASSERT_TRUE(
        harness.showPage(onboarding::onboardingPageUrl(), new onboarding::OnboardingModel(harness.scope())));
    EXPECT_EQ(scenesAtFirstFrame, 1);
    const auto barIsMoss = [&](int index) {
        auto* bar = scene.find(QStringLiteral("progressBar%1").arg(index));
        return bar && bar->property("color").value<QColor>() == palette::colour(palette::kMoss);
    };
    const auto counter = [&] {
        return scene.find(QStringLiteral("pageCounter"))->property("text").toString();
    };

    EXPECT_EQ(counter(), QStringLiteral("01 / 03"));
    EXPECT_TRUE(scene.showsText(QStringLiteral("不要手机号，\n也不要邮箱")));
    EXPECT_TRUE(scene.find(QStringLiteral("brandScene")));
    // The next page is made once the first frame is drawn, before anyone
    // swipes to it.
    EXPECT_TRUE(scene.waitFor([&] { return scene.findAll(QStringLiteral("brandScene")).size() == 2; }));
    scene.click(QStringLiteral("continueButton"));
    ASSERT_TRUE(scene.waitFor([&] { return counter() == QStringLiteral("02 / 03"); }));
    scene.click(QStringLiteral("continueButton"));
    ASSERT_TRUE(scene.waitFor([&] { return counter() == QStringLiteral("03 / 03"); }));
    ASSERT_TRUE(scene.waitFor([&] { return barIsMoss(2); }));
    EXPECT_FALSE(scene.find(QStringLiteral("continueButton")));
    // The last page's ways on are made when it is reached, and Tab reaches
    // them in order.
    const QStringList order = test::tabOrder(scene);
    EXPECT_LT(order.indexOf(QStringLiteral("registerButton")), order.indexOf(QStringLiteral("loginButton")));
    EXPECT_LT(order.indexOf(QStringLiteral("loginButton")), order.indexOf(QStringLiteral("restoreButton")));
    EXPECT_GE(order.indexOf(QStringLiteral("registerButton")), 0);

    for (const char* button : {"registerButton", "loginButton", "restoreButton"})
        scene.click(QString::fromLatin1(button));
    const auto& steps = harness.navigator().steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].location, QStringLiteral("/onboarding/register"));
    EXPECT_EQ(steps[1].location, QStringLiteral("/onboarding/login"));
    EXPECT_EQ(steps[2].location, QStringLiteral("/onboarding/restore"));
    EXPECT_EQ(steps[2].kind, QStringLiteral("push"));

    // Swiping back from the last page brings back the single button.
    auto* pager = scene.find(QStringLiteral("introPager"));
    ASSERT_TRUE(pager);
    pager->setProperty("contentX", pager->width());
    ASSERT_TRUE(scene.waitFor([&] { return counter() == QStringLiteral("02 / 03"); }));
    EXPECT_TRUE(scene.find(QStringLiteral("continueButton")));
    EXPECT_FALSE(scene.find(QStringLiteral("registerButton")));
    ASSERT_TRUE(scene.waitFor([&] { return !barIsMoss(2); }));
    EXPECT_TRUE(barIsMoss(1));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
}

} // namespace
} // namespace zm
