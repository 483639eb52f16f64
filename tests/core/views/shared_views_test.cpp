/*
 * Builds the shared controls from inline QML and checks them from outside, by size, by click, by
 * key and by pixel. Handlers in the QML write to properties of the root item, and the C++ side
 * reads those back after each input to see what a control reported. The pixel checks grab the
 * scene and use item positions directly as image positions, so they need one image pixel per scene
 * unit. They also compare exact colours, so the scene has to be at rest before a grab.
 */
#include "core/views/painted_items.h"
#include "core/views/palette.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zm {
namespace {

TEST(SharedViews, LoadPlainAndBehaveAsTold) {
    test::useAppQmlModules();
    test::QmlScene scene(QSize(440, 1400));
    // The tab property starts at -1, which is no tab's index, so a report of tab 0 can be told
    // from no report. The inert row has a handler as well: its count can stay at 0 only if the row
    // sends no tap, not because nobody listens.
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
    ZuviFigure { objectName: "zuviTall"; figureHeight: 900 }
    ZuviFigure { objectName: "zuviShort"; figureHeight: 200 }
}
)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(scene.richTextItems().isEmpty());

    auto* zuvi = scene.find(QStringLiteral("zuvi"));
    ASSERT_TRUE(zuvi);
    // The width follows from the height by the portrait's proportions: 300 high gives about 80.095
    // wide.
    EXPECT_NEAR(zuvi->width(), 300 * 0.266984505363528, 1e-9);
    // Each render of the portrait loads, the smallest one not scaled up: 210
    // device pixels high, 420, or the whole portrait above.
    const struct {
        const char* name;
        const char* render;
    } figures[] = {{"zuviShort", "zuvi-tiny.png"}, {"zuvi", "zuvi-small.png"}, {"zuviTall", "zuvi.png"}};
    // At one device pixel per unit, 200 fits the render of 210, 300 fits the one of 420, and 900
    // needs the whole portrait. At a ratio of 2 the first two would ask for 400 and 600 pixels and
    // get other files, so the expected names hold for a ratio of 1.
    for (const auto& figure : figures) {
        auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(figure.name));
        ASSERT_TRUE(item) << figure.name;
        // Searched from the figure and not from the root, because the figures' images share one
        // object name.
        auto* image = item->findChild<QQuickItem*>(QStringLiteral("zuviImage"));
        ASSERT_TRUE(image) << figure.name;
        EXPECT_TRUE(image->property("visible").toBool()) << figure.name;
        EXPECT_TRUE(
            item->property("source").toString().endsWith(QLatin1String("/") + QLatin1String(figure.render)))
            << figure.name;
    }
    auto* missing = root->findChild<QQuickItem*>(QStringLiteral("zuviMissing"));
    ASSERT_TRUE(missing);
    // A figure whose picture cannot load still takes the size its figureHeight asks for, so the
    // items around it do not move.
    EXPECT_DOUBLE_EQ(missing->width(), zuvi->width());
    EXPECT_DOUBLE_EQ(missing->height(), 300);
    scene.clearWarnings(); // the missing image is expected to complain

    const auto chevrons = scene.findAll(QStringLiteral("chevron"));
    // Two settings rows are loaded but only one is tappable, and only that one shows a chevron.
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
    // Measured before any click, while tab 0 is the current one: it gets five parts of the width
    // where tab 1 gets four.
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
    // The corner's arc is centred at (7.5, 7.5). The middle of the first pixel, (0.5, 0.5), lies
    // about 9.9 from there, beyond the radius of 7.5, so the fill must not reach it.
    EXPECT_NE(image.pixelColor(origin.toPoint()).rgb(), QColor(palette::kLime).rgb());
}

// Each kind of control a mouse can press: Tab reaches them in reading order,
// each shows its focus ring, and Enter and Space both press it.
TEST(SharedViews, TabReachesEveryControlAndEnterAndSpacePressIt) {
    test::useAppQmlModules();
    test::QmlScene scene(QSize(440, 1000));
    // The name handed to count() equals the object name the focus helper finds, so one loop can
    // look up each control's presses by name. The segments and tabs append their index, as in
    // segment1 or tab3. The tap area is given no name here and goes by the card around it.
    auto* root = scene.loadText(R"(
import QtQuick
import Zomel.Theme
import Zomel.Views
Column {
    width: 440
    property var presses: ({})
    function count(name) { const p = presses; p[name] = (p[name] || 0) + 1; presses = p; }
    ZmFilledButton { objectName: "filled"; width: 200; text: "继续"; onClicked: count("filled") }
    ZmOutlinedButton { objectName: "outlined"; width: 200; text: "重试"; onClicked: count("outlined") }
    ZmTextButton { objectName: "textButton"; text: "兑换码"; onClicked: count("textButton") }
    ZmIconButton { objectName: "icon"; iconName: "tune"; text: "设置"; onClicked: count("icon") }
    ZmBackButton { objectName: "back"; onClicked: count("back") }
    ZmChip { objectName: "chip"; text: "日本"; onClicked: count("chip") }
    ZmSwitch { objectName: "switch"; onClicked: count("switch") }
    ZmCheckBox { objectName: "check"; onClicked: count("check") }
    ZmSegmentedButton { width: 300; segments: ["余额流水", "权益记录"]; onSelected: (i) => count("segment" + i) }
    SettingsPanel {
        width: 440
        SettingsRow { objectName: "row"; icon: "info"; title: "关于"; tappable: true; onTapped: count("row") }
    }
    ZmPanel { objectName: "panel"; width: 300; tappable: true; onTapped: count("panel"); ZmText { text: "线路" } }
    Rectangle {
        objectName: "card"; width: 300; height: 60; radius: 14
        ZmTapArea { label: "月卡"; onTapped: count("card") }
    }
    Item {
        width: 440; height: 100
        ZmTabBar { current: 0; onSelected: (index) => count("tab" + index) }
    }
}
)");
    ASSERT_TRUE(root);
    // Top to bottom through the column, and left to right inside the segmented button and the tab
    // bar.
    const QStringList controls{"filled", "outlined", "textButton", "icon",     "back", "chip",
                               "switch", "check",    "segment0",   "segment1", "row",  "panel",
                               "card",   "tab0",     "tab1",       "tab2",     "tab3"};
    EXPECT_EQ(test::tabOrder(scene), controls);

    // The order came round to the first control again.
    for (const QString& name : controls) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* focused = test::focusedNamedItem(scene);
        ASSERT_TRUE(focused);
        // Stops the test on a mismatch: once the focus is out of step, each later pass would press
        // and count the wrong control.
        ASSERT_EQ(focused->objectName(), name);
        EXPECT_TRUE(test::focusRing(scene)) << "no focus ring shown";
        scene.pressKey(Qt::Key_Return);
        scene.pressKey(Qt::Key_Space);
        // One press from Return and one from Space. Had Return moved the focus away, Space would
        // have gone elsewhere and the count would be 1.
        EXPECT_EQ(root->property("presses").toMap().value(name).toInt(), 2);
        scene.pressKey(Qt::Key_Tab);
    }
    // Without focus no ring shows anywhere.
    scene.view().activeFocusItem()->setFocus(false);
    // The ring is looked for only after the scene has taken in the loss of focus.
    scene.settle();
    EXPECT_TRUE(scene.findAll(QStringLiteral("focusFrame")).isEmpty());
}

// The selected end segment of a segmented control and the hover highlight
// of a settings panel's first and last rows keep the rounded corners: the
// corner pixels show what lies behind, the middle shows the fill.
TEST(SharedViews, RoundedShapesKeepTheirCornersUnderFillsAndHighlights) {
    test::useAppQmlModules();
    test::QmlScene scene(QSize(440, 400));
    auto* root = scene.loadText(R"(
import QtQuick
import Zomel.Theme
import Zomel.Views
Rectangle {
    color: "white"
    Column {
        x: 20; y: 20
        spacing: 20
        ZmSegmentedButton { objectName: "segments"; width: 300; segments: ["余额流水", "权益记录"]; currentIndex: 1 }
        ZmSegmentedButton { objectName: "segmentsFirst"; width: 300; segments: ["余额流水", "权益记录"]; currentIndex: 0 }
        SettingsPanel {
            objectName: "panel"
            width: 400
            SettingsRow { objectName: "firstRow"; icon: "info"; title: "关于"; tappable: true }
            SettingsRow { objectName: "lastRow"; icon: "info"; title: "语言"; tappable: true }
        }
    }
}
)");
    ASSERT_TRUE(root);
    // The comparisons below are exact, so a colour still changing would fail them.
    scene.settle(300);
    const auto colourAt = [&](const QImage& shot, QPointF point) { return shot.pixel(point.toPoint()); };
    const QRgb white = qRgb(255, 255, 255);

    // The first control selects the last of its two segments and is checked at its right end; the
    // second selects the first segment and is checked at its left end.
    for (const char* name : {"segments", "segmentsFirst"}) {
        SCOPED_TRACE(name);
        const QRectF box = test::sceneRect(*scene.find(QString::fromLatin1(name)));
        const QImage shot = scene.grab();
        const bool last = QByteArray(name) == "segments";
        // The point lies 3 in from both edges. A square fill would cover it, while a rounded
        // corner leaves it clear once the radius is more than about 10.2, since (r - 3) times the
        // root of 2 then exceeds r.
        const QPointF corner = last ? box.topRight() + QPointF(-3, 3) : box.topLeft() + QPointF(3, 3);
        const QPointF lowCorner =
            last ? box.bottomRight() + QPointF(-3, -3) : box.bottomLeft() + QPointF(3, -3);
        EXPECT_EQ(colourAt(shot, corner), white);
        EXPECT_EQ(colourAt(shot, lowCorner), white);
        // Taken 20 from the end and 12 above the middle line, so that it meets bare fill; a pixel
        // of the label would not equal the lime.
        const QPointF inside = last ? QPointF(box.right() - 20, box.center().y() - 12)
                                    : QPointF(box.left() + 20, box.center().y() - 12);
        EXPECT_EQ(colourAt(shot, inside), QColor(palette::kLime).rgb());
    }

    // The corners tested belong to the panel, not to the rows: a row's highlight is what could
    // spill over them.
    const QRectF panel = test::sceneRect(*scene.find(QStringLiteral("panel")));
    for (const char* name : {"firstRow", "lastRow"}) {
        SCOPED_TRACE(name);
        QQuickItem* row = scene.find(QString::fromLatin1(name));
        // Only one row is under the pointer at a time, so each grab shows the highlight of the row
        // being checked.
        scene.hover(row);
        scene.settle();
        const QImage shot = scene.grab();
        const bool first = QByteArray(name) == "firstRow";
        // The first row lies against the panel's top edge and the last against its bottom edge, so
        // each is checked at the two corners it touches.
        const QPointF left = first ? panel.topLeft() + QPointF(3, 3) : panel.bottomLeft() + QPointF(3, -3);
        const QPointF right =
            first ? panel.topRight() + QPointF(-3, 3) : panel.bottomRight() + QPointF(-3, -3);
        EXPECT_EQ(colourAt(shot, left), white);
        EXPECT_EQ(colourAt(shot, right), white);
        // The highlight itself shows inside the row, away from the tile.
        const QRectF rowBox = test::sceneRect(*row);
        // Read from the same grab as the corners. Without this check, a row that never lit up
        // would pass the corner checks too. It asks only for a colour other than the paper, so the
        // highlight's shade is free to change.
        EXPECT_NE(colourAt(shot, QPointF(rowBox.right() - 40, rowBox.top() + 4)),
                  QColor(palette::kPaper).rgb());
    }
}

} // namespace
} // namespace zm
