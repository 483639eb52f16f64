/*
 * Runs overlays through a real QML scene, from the call on the host to the items drawn and back
 * through clicks. Each test writes its QML bodies to temporary files, shows a page in a
 * PageHarness, opens entries on harness.overlays() and then looks items up by objectName. The
 * host's own state changes at once, so entries and results are checked directly, while items
 * appear, slide and vanish over later frames and have to be waited for with scene.waitFor.
 */
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"
#include "tests/support/temp_files.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::ui {
namespace {

using test::sceneRect;

// The body reaches its entry through the overlay property, which its button uses to close with a
// result. The message property is filled from the map given on opening; the tests that pass no map
// leave it empty.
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

    // The message holds markup on purpose: the tags must show up as plain characters, and no item
    // may treat its text as rich.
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
    // Connected before the click, because the result is delivered while the click is being handled
    // and is asserted right after it.
    QObject::connect(sheet, &OverlayEntry::finished, [&](const QVariant& value) { result = value; });
    scene.click(QStringLiteral("sheetOk"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), QStringLiteral("copied"));
    // The entry has already finished, but its frame is still in the scene until the closing has
    // played out.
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
    // A point near the window's corner lies outside the dialog's frame and so hits the barrier.
    // This dialog is not dismissible, so its entry stays.
    scene.clickAt(QPointF(5, 5));
    EXPECT_EQ(harness.overlays().entries().size(), 1);

    // Code may close what the barrier may not: close() works on a dialog that is not dismissible.
    harness.overlays().top()->close();
    harness.overlays().openDialog(body, {}, true);
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogFrame")) != nullptr; }));
    scene.clickAt(QPointF(5, 5));
    EXPECT_TRUE(harness.overlays().entries().isEmpty());

    harness.overlays().showSnack(QStringLiteral("链接已复制"));
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("snackBar")) != nullptr; }));
    EXPECT_TRUE(scene.showsText(QStringLiteral("链接已复制")));
    // The clock ends the message in the host; the bar's item still needs some frames to go.
    harness.clock().advance(OverlayHost::kSnackDuration);
    EXPECT_TRUE(scene.waitFor([&] { return !scene.find(QStringLiteral("snackBar")); }));
}

const char kFieldSheet[] = R"(
import QtQuick
import Zomel.Theme
Column {
    property var overlay
    padding: 24
    ZmTextField { objectName: "sheetField"; width: 300; label: "备注" }
}
)";

// Opening and closing a dialog over a sheet leaves the sheet's item as it
// was: the same item, what was typed into it, its place.
TEST(OverlayLayer, ADialogOverASheetLeavesTheSheetsItemAndTextAlone) {
    test::TempFiles files;
    test::PageHarness harness;
    ASSERT_TRUE(harness.showPage(files.write(QStringLiteral("Page.qml"), kPage)));
    auto& scene = harness.scene();
    harness.overlays().openSheet(files.write(QStringLiteral("FieldSheet.qml"), kFieldSheet));
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("sheetField")) != nullptr; }));
    scene.type(QStringLiteral("sheetField"), QStringLiteral("周末再付"));
    // Both pointers are kept to be compared later: a sheet built anew would have other items, and
    // its field would have lost the typed text.
    QQuickItem* field = scene.find(QStringLiteral("sheetField"));
    QQuickItem* frame = scene.find(QStringLiteral("sheetFrame"));
    // The comparison at the end allows no tolerance, so the place must be read once the sheet has
    // stopped sliding.
    const QRectF place = scene.restingRect(*frame);

    // Reuses the plain sheet body as a dialog, under another file name so that it stands beside
    // the field sheet's file.
    auto* dialog = harness.overlays().openDialog(files.write(QStringLiteral("Dialog.qml"), kSheet));
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogFrame")) != nullptr; }));
    EXPECT_EQ(scene.find(QStringLiteral("sheetField")), field);
    dialog->close();
    // Waits until the dialog's frame has left the scene, so the checks below also cover what its
    // removal does to the sheet.
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogFrame")) == nullptr; }));

    EXPECT_EQ(scene.find(QStringLiteral("sheetField")), field);
    EXPECT_EQ(scene.find(QStringLiteral("sheetFrame")), frame);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("周末再付"));
    EXPECT_EQ(sceneRect(*frame), place);
}

// ZmDialog lays out title, message and button itself, so only the message part has to scroll.
const char kLongDialog[] = R"(
import QtQuick
import Zomel.Theme
ZmDialog {
    property var overlay
    property string notes
    title: "说明"
    message: notes
    ZmTextButton { objectName: "dialogOk"; text: "知道了"; onClicked: overlay.close("ok") }
}
)";

// A bare Column with no scrolling of its own. Its content fills the test window's width: 24 + 392
// + 24 = 440.
const char kLongSheet[] = R"(
import QtQuick
import Zomel.Theme
Column {
    property var overlay
    property string notes
    padding: 24
    spacing: 12
    ZmText { width: 392; text: notes }
    ZmFilledButton { objectName: "sheetOk"; width: 392; text: "好"; onClicked: overlay.close("ok") }
}
)";

// At 440 x 480 a dialog and a sheet with far more text than fits stay in
// the column: the dialog scrolls its message under its title and keeps its
// button in view; a sheet that does not lay out its own scrolling scrolls
// as a whole down to its button.
TEST(OverlayLayer, DialogsAndSheetsAreHeldToTheColumnAndScrollWhatDoesNotFit) {
    test::TempFiles files;
    test::PageHarness harness({}, QSize(440, 480));
    ASSERT_TRUE(harness.showPage(files.write(QStringLiteral("Page.qml"), kPage)));
    auto& scene = harness.scene();
    QStringList lines;
    // Two hundred lines are far taller than the 480 units of the window, so both overlays must hit
    // their height limit.
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("第 %1 行说明").arg(i);
    const QVariantMap long_{{QStringLiteral("notes"), lines.join(QLatin1Char('\n'))}};

    std::optional<QVariant> result;
    auto* dialog =
        harness.overlays().openDialog(files.write(QStringLiteral("LongDialog.qml"), kLongDialog), long_);
    QObject::connect(dialog, &OverlayEntry::finished, [&](const QVariant& value) { result = value; });
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("dialogOk")) != nullptr; }));
    const QRectF frame = scene.restingRect(*scene.find(QStringLiteral("dialogFrame")));
    // The dialog stops 24 units short of the top and the bottom, which leaves it 480 - 48 = 432
    // units high.
    EXPECT_NEAR(frame.top(), 24, 0.5);
    EXPECT_NEAR(frame.bottom(), 480 - 24, 0.5);
    EXPECT_TRUE(scene.find(QStringLiteral("fitBody"))->property("interactive").toBool());
    EXPECT_TRUE(scene.showsText(QStringLiteral("说明")));
    EXPECT_LE(sceneRect(*scene.find(QStringLiteral("dialogOk"))).bottom(), frame.bottom());
    EXPECT_EQ(test::overlappingTexts(*scene.root()), QStringList());
    scene.click(QStringLiteral("dialogOk"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), QStringLiteral("ok"));

    // Without this the dialog's "ok" would still be there and satisfy the last assertion even if
    // the sheet never closed.
    result.reset();
    auto* sheet =
        harness.overlays().openSheet(files.write(QStringLiteral("LongSheet.qml"), kLongSheet), long_);
    QObject::connect(sheet, &OverlayEntry::finished, [&](const QVariant& value) { result = value; });
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("sheetOk")) != nullptr; }));
    const QRectF sheetFrame = scene.restingRect(*scene.find(QStringLiteral("sheetFrame")));
    // A sheet sits on the bottom edge and keeps its whole 48 units of margin at the top, so it too
    // is 432 units high.
    EXPECT_NEAR(sheetFrame.top(), 48, 0.5);
    EXPECT_NEAR(sheetFrame.bottom(), 480, 0.5);
    QQuickItem* scroll = scene.find(QStringLiteral("overlayScroll"));
    ASSERT_TRUE(scroll->property("interactive").toBool());
    // The furthest scroll position is the content's height less the view's: content of 3000 in a
    // view of 400 ends at 2600. The button is the last item, so it comes into view only there.
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    scene.settle();
    EXPECT_LE(sceneRect(*scene.find(QStringLiteral("sheetOk"))).bottom(), 480.5);
    scene.click(QStringLiteral("sheetOk"));
    ASSERT_TRUE(result);
}

} // namespace
} // namespace zm::ui
