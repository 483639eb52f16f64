#include "core/views/painted_items.h"
#include "core/views/palette.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm {
namespace {

TEST(SharedViews, LoadPlainAndBehaveAsTold) {
    test::registerAppQmlTypes();
    test::QmlScene scene(QSize(440, 1400));
    auto* root = scene.loadText(R"(
import QtQuick
import Zomel.Theme
import Zomel.Views
Column {
    width: 440
    property int retries: 0
    property int tab: -1
    property int rowTaps: 0
    BrandMark { objectName: "mark"; size: 30 }
    BrandMarkInverse {}
    Eyebrow { text: "ZOMEL VPN · Zomel"; color: Theme.moss }
    ZuviFigure { objectName: "zuvi"; figureHeight: 300 }
    ZuviFigure { objectName: "zuviMissing"; figureHeight: 300; source: "qrc:/nothing.png" }
    SettingsPanel {
        width: 440
        SettingsRow { objectName: "inertRow"; icon: "language"; title: "语言"; subtitle: "简体中文"; onTapped: parent.parent.parent.rowTaps++ }
        SettingsRow { objectName: "tapRow"; icon: "info"; title: "关于"; tappable: true; onTapped: rowTaps++ }
    }
    AccountLoadError { width: 440; onRetry: parent.retries++ }
    Item {
        width: 440; height: 100
        ZmTabBar { objectName: "tabs"; current: 0; onSelected: (index) => tab = index }
    }
}
)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    auto* zuvi = scene.find(QStringLiteral("zuvi"));
    ASSERT_TRUE(zuvi);
    EXPECT_NEAR(zuvi->width(), 300 * 0.266984505363528, 1e-9);
    EXPECT_TRUE(scene.find(QStringLiteral("zuviImage")));
    auto* missing = root->findChild<QQuickItem*>(QStringLiteral("zuviMissing"));
    ASSERT_TRUE(missing);
    EXPECT_DOUBLE_EQ(missing->width(), zuvi->width());
    EXPECT_DOUBLE_EQ(missing->height(), 300);
    scene.clearWarnings(); // the missing image is expected to complain

    const auto chevrons = scene.findAll(QStringLiteral("chevron"));
    EXPECT_EQ(chevrons.size(), 1);
    scene.click(QStringLiteral("inertRow"));
    EXPECT_EQ(root->property("rowTaps").toInt(), 0);
    scene.click(QStringLiteral("tapRow"));
    EXPECT_EQ(root->property("rowTaps").toInt(), 1);

    scene.click(QStringLiteral("reloadButton"));
    EXPECT_EQ(root->property("retries").toInt(), 1);

    auto* first = scene.find(QStringLiteral("tab0"));
    auto* second = scene.find(QStringLiteral("tab1"));
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->width() / second->width(), 5.0 / 4.0, 1e-6);
    scene.click(second);
    EXPECT_EQ(root->property("tab").toInt(), 1);
    scene.click(first); // the selected tab reports too
    EXPECT_EQ(root->property("tab").toInt(), 0);

    // The 30-px mark is a lime tile with a 7.5 radius: its corner pixel stays clear.
    const QImage image = scene.grab();
    auto* mark = scene.find(QStringLiteral("mark"));
    const QPointF origin = mark->mapToScene(QPointF(0, 0));
    EXPECT_EQ(image.pixelColor(origin.toPoint() + QPoint(15, 4)).rgb(), QColor(palette::kLime).rgb());
    EXPECT_NE(image.pixelColor(origin.toPoint()).rgb(), QColor(palette::kLime).rgb());
}

} // namespace
} // namespace zm
