#include "tests/support/page_scene.h"
#include "tests/support/temp_files.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::ui {
namespace {

using test::sceneRect;

const char kSheet[] = R"(
import QtQuick
import Zomel.Theme
Column {
    property var overlay
    property string message
    spacing: 12
    padding: 24
    ZmText { objectName: "sheetMessage"; text: message }
    ZmFilledButton { objectName: "sheetOk"; width: 300; text: "复制链接"; onClicked: overlay.close("copied") }
}
)";

const char kPage[] = R"(
import QtQuick
import Zomel.Theme
ZmPage {
    ZmText { objectName: "pageText"; text: "page" }
}
)";

TEST(OverlayLayer, SheetSlidesUpWithItsHandleAndCloses) {
    test::TempFiles files;
    test::PageHarness harness;
    ASSERT_TRUE(harness.showPage(files.write(QStringLiteral("Page.qml"), kPage)));
    const QUrl sheetUrl = files.write(QStringLiteral("Sheet.qml"), kSheet);

    auto* sheet =
        harness.overlays().openSheet(sheetUrl, {{QStringLiteral("message"), QStringLiteral("<b>x</b>")}},
                                     {.dismissible = true, .dragHandle = true});
    auto& scene = harness.scene();
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("sheetOk")) != nullptr; }));
    EXPECT_TRUE(scene.find(QStringLiteral("sheetHandle")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    auto* frame = scene.find(QStringLiteral("sheetFrame"));
    ASSERT_TRUE(frame);
    // Slid up to the bottom edge.
    ASSERT_TRUE(scene.waitFor([&] { return qAbs(sceneRect(*frame).bottom() - 860) < 0.5; }));

    std::optional<QVariant> result;
    QObject::connect(sheet, &OverlayEntry::finished, [&](const QVariant& value) { result = value; });
    scene.click(QStringLiteral("sheetOk"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), QStringLiteral("copied"));
    EXPECT_TRUE(scene.waitFor([&] { return !scene.find(QStringLiteral("sheetFrame")); }));
}

TEST(OverlayLayer, BarrierDismissesOnlyADismissibleDialogAndSnackMessagesEndOnTheClock) {
    test::TempFiles files;
    test::PageHarness harness;
    ASSERT_TRUE(harness.showPage(files.write(QStringLiteral("Page.qml"), kPage)));
    const QUrl body = files.write(QStringLiteral("Sheet.qml"), kSheet);
    auto& scene = harness.scene();

    harness.overlays().openDialog(body, {}, false);
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogBarrier")) != nullptr; }));
    scene.clickAt(QPointF(5, 5));
    EXPECT_EQ(harness.overlays().entries().size(), 1);

    harness.overlays().top()->close();
    harness.overlays().openDialog(body, {}, true);
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogFrame")) != nullptr; }));
    scene.clickAt(QPointF(5, 5));
    EXPECT_TRUE(harness.overlays().entries().isEmpty());

    harness.overlays().showSnack(QStringLiteral("链接已复制"));
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("snackBar")) != nullptr; }));
    EXPECT_TRUE(scene.showsText(QStringLiteral("链接已复制")));
    harness.clock().advance(OverlayHost::kSnackDuration);
    EXPECT_TRUE(scene.waitFor([&] { return !scene.find(QStringLiteral("snackBar")); }));
}

} // namespace
} // namespace zm::ui
