/*
 * Loads the real QML page in a test scene and works it by clicks, keys, hovering and pulls, then
 * checks the items shown, the model and the navigator. show() builds the harness, pushes the
 * routes, creates the model and waits until the rows are there, so a test sets up its catalogue,
 * shortcuts and engine first. Most tests use the fixture's fake engine, whose clock is not the
 * page's; the last one probes local ports through the real engine. TearDown() adds checks on the
 * scene that apply to whatever page was shown last.
 */
#include "core/network/resolver/name_resolver.h"
#include "platform/vpn/engine_factory/xray_engine_factory.h"
#include "tests/features/nodes/presentation/lines_fixture.h"
#include "tests/support/page_scene.h"
#include "tests/support/refresh_pull.h"
#include "tests/support/scene_checks.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using namespace zm::nodes::test;

namespace {

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Nodes/NodesPage.qml"));

// show() may run once per loop pass: it builds a new harness, and the assignment then destroys the
// one before. The plain model pointer refers to the model of the latest show() and is not deleted
// here.
struct NodesPageTest : ::testing::Test, LinesFixture {
    std::unique_ptr<zm::test::PageHarness> harness;
    NodesModel* model = nullptr;

    void show() {
        // The harness brings its own clock, so two are in play: the page runs on harness->clock()
        // and the fake engine's answers on the fixture's clock. The overrides take screenEngine as
        // it is now, so replacing it later has no effect on this page.
        harness = std::make_unique<zm::test::PageHarness>(overrides(false));
        pushOn(harness->navigator(), QStringLiteral("/home"));
        pushOn(harness->navigator(), QStringLiteral("/nodes"));
        model = new NodesModel(harness->scope());
        ASSERT_NE(harness->showPage(kPage, model), nullptr);
        // The clock settles first, so that the opening refresh has its lines before the scene lays
        // out rows for them.
        harness->clock().settle();
        harness->scene().settle();
    }

    // Every line row the list holds, shown or kept aside by the view.
    int linesAlive() {
        // Walks the whole window whether items are visible or not, so rows kept for reuse count as
        // well. Favourite and recent rows do not, as their names start differently.
        int count = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QLatin1String("line-")))
                ++count;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(harness->scene().view().contentItem());
        return count;
    }

    // The rows the list holds (shown or kept aside), by their keys.
    static QList<QQuickItem*> rowsIn(QQuickItem* list) {
        QList<QQuickItem*> rows;
        // Unlike linesAlive(), this takes only items that are visible, though the walk still goes
        // into the children of hidden ones.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->objectName().startsWith(QLatin1String("line-")))
                rows.push_back(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(list);
        return rows;
    }

    QString subtitleOf(const QString& key) {
        // An empty result can mean a missing row, a row without a subtitle item or an empty
        // subtitle. The loop returns at the first subtitle it finds.
        QQuickItem* row = harness->scene().find(key);
        if (!row)
            return {};
        for (QQuickItem* item : row->findChildren<QQuickItem*>(QStringLiteral("lineSubtitle")))
            return item->property("text").toString();
        return {};
    }

    void TearDown() override {
        // A test that ends before show() has no scene to look at. In the others, rich text or a
        // warning from the scene fails the test even if its own checks passed.
        if (harness) {
            EXPECT_TRUE(harness->scene().richTextItems().isEmpty());
            EXPECT_TRUE(harness->scene().warnings().isEmpty())
                << harness->scene().warnings().join('\n').toStdString();
        }
        harness.reset();
    }
};

TEST_F(NodesPageTest, ChoosingALinePopsBackWithTheSelectionStored) {
    catalogue.lines = {line("1", "SG", QStringLiteral("Jurong")), line("2", "JP", QStringLiteral("Tokyo"))};
    setShortcuts({"2"}, {});

    show();
    auto& scene = harness->scene();
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("line-2")) != nullptr; }));
    EXPECT_NE(scene.find(QStringLiteral("favorite-2")), nullptr) << "the favourite shows in its own row too";
    EXPECT_TRUE(scene.showsText(QStringLiteral("自动选择")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("每30秒自动核实 · 下拉也可刷新")));

    scene.click(QStringLiteral("line-2"));
    EXPECT_EQ(harness->container().read(connection::selectedNodeProvider), QStringLiteral("2"));
    ASSERT_FALSE(harness->navigator().steps.empty());
    EXPECT_EQ(harness->navigator().steps.back().kind, "pop");
}

// Tab reaches a line's row and the automatic choice, each shows its focus
// ring, and Enter or Space chooses it as a click does.
TEST_F(NodesPageTest, TheKeyboardChoosesALineOrTheAutomaticChoice) {
    struct Case {
        const char* control;
        Qt::Key key;
        std::optional<QString> chosen;
    };
    const Case cases[] = {{"line-2", Qt::Key_Return, QStringLiteral("2")},
                          {"autoTile", Qt::Key_Space, std::nullopt},
                          {"line-2", Qt::Key_Space, QStringLiteral("2")}};
    catalogue.lines = {line("1", "SG", QStringLiteral("Jurong")), line("2", "JP", QStringLiteral("Tokyo"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.key == Qt::Key_Space ? " Space" : " Enter"));
        show();
        // Starts from a line that none of the cases expects. Otherwise the automatic case, which
        // expects no selection, could pass without the key having done anything.
        harness->container().set(connection::selectedNodeProvider,
                                 std::optional<QString>(QStringLiteral("1")));
        auto& scene = harness->scene();
        ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("line-2")) != nullptr; }));
        scene.settle();
        ASSERT_TRUE(zm::test::tabTo(scene, QString::fromLatin1(c.control)));
        // Inside the tile's border, so that it is not taken for the moss
        // border of the selected line.
        QQuickItem* ring = zm::test::focusRing(scene);
        ASSERT_TRUE(ring);
        const QRectF tile = zm::test::sceneRect(*scene.find(QString::fromLatin1(c.control)));
        // Takes 3 off each side of the tile: for a tile from 0 to 100 the ring must lie between 3
        // and 97.
        EXPECT_TRUE(tile.adjusted(3, 3, -3, -3).contains(zm::test::sceneRect(*ring)));
        scene.pressKey(c.key);
        EXPECT_EQ(harness->container().read(connection::selectedNodeProvider), c.chosen);
        ASSERT_FALSE(harness->navigator().steps.empty());
        EXPECT_EQ(harness->navigator().steps.back().kind, "pop");
    }
}

TEST_F(NodesPageTest, TheSearchFieldFiltersAndItsClearButtonRestoresTheList) {
    catalogue.lines = {line("1", "SG"), line("2", "JP")};
    show();
    auto& scene = harness->scene();
    scene.click(QStringLiteral("chip-SG"));
    EXPECT_EQ(model->query(), "新加坡");
    scene.settle();
    EXPECT_EQ(scene.find(QStringLiteral("line-2")), nullptr);
    EXPECT_EQ(scene.find(QStringLiteral("autoTile")), nullptr);
    EXPECT_TRUE(scene.showsText(QStringLiteral("1/1 可用")));
    scene.click(QStringLiteral("clearSearch"));
    scene.settle();
    EXPECT_TRUE(model->queryBlank());
    EXPECT_NE(scene.find(QStringLiteral("line-2")), nullptr);

    // A pull refreshes the catalogue.
    const int before = catalogue.fetches;
    // The count was taken just before, after the searching, so the one extra fetch belongs to the
    // pull.
    zm::test::pullDown(scene, scene.find(QStringLiteral("linesList")));
    EXPECT_EQ(catalogue.fetches, before + 1);
}

// However the search is emptied (its clear button after typing or after a
// chip, or the keys), the list shows its top again: the field, the chips and
// the automatic entry; and the next key goes on into the field.
TEST_F(NodesPageTest, EmptyingTheSearchShowsTheTopOfTheListAndTakesTheNextKey) {
    struct Case {
        const char* name;
        std::function<void(zm::test::QmlScene&)> search;
        std::function<void(zm::test::QmlScene&)> empty;
    };
    const auto clearButton = [](zm::test::QmlScene& scene) { scene.click(QStringLiteral("clearSearch")); };
    const Case cases[] = {
        {"typed, then the clear button",
         [](zm::test::QmlScene& scene) { scene.type(QStringLiteral("searchField"), QStringLiteral("tok")); },
         clearButton},
        {"a chip, then the clear button",
         [](zm::test::QmlScene& scene) { scene.click(QStringLiteral("chip-SG")); }, clearButton},
        {"typed, then erased by the keys",
         [](zm::test::QmlScene& scene) { scene.type(QStringLiteral("searchField"), QStringLiteral("tok")); },
         [](zm::test::QmlScene& scene) {
             for (int i = 0; i < 3; ++i)
                 scene.pressKey(Qt::Key_Backspace);
         }},
    };
    // Odd ids are in SG, even ones in JP, and every third line is in Jurong instead of Tokyo. So
    // "tok" leaves 20 of the 30 lines and the SG chip leaves 15.
    for (int i = 1; i <= 30; ++i)
        catalogue.lines.push_back(line(QString::number(i),
                                       i % 2 ? QStringLiteral("SG") : QStringLiteral("JP"),
                                       i % 3 ? QStringLiteral("Tokyo") : QStringLiteral("Jurong")));
    // These add favourite and recent rows, which a search takes away, so emptying the search has
    // to bring rows back above the country sections.
    setShortcuts({"2", "4"}, {"6"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        auto& scene = harness->scene();
        c.search(scene);
        ASSERT_TRUE(model->query() == "tok" || model->query() == "新加坡") << model->query().toStdString();
        c.empty(scene);
        ASSERT_TRUE(model->queryBlank());
        QQuickItem* view = scene.find(QStringLiteral("refreshListView"));
        ASSERT_NE(view, nullptr);
        const QRectF shown = zm::test::sceneRect(*view);
        for (const char* name : {"searchField", "chip-SG", "autoTile"}) {
            QQuickItem* item = scene.find(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            EXPECT_TRUE(shown.contains(scene.restingRect(*item))) << name << " lies outside the list's view";
        }
        // The key goes to the window and not to a named item, so it lands wherever the focus is.
        // The query becomes exactly "s" only if the search field has the focus and was empty.
        QTest::keyClick(&scene.view(), Qt::Key_S);
        EXPECT_EQ(model->query(), "s") << "the key after emptying the search went elsewhere";
    }
}

// A probe changes the rows above what the user looks at and the notes
// between the automatic entry and the sections: neither moves the part of
// the list in view.
TEST_F(NodesPageTest, AProbeDoesNotMoveThePartOfTheListInView) {
    for (int i = 1; i <= 30; ++i)
        catalogue.lines.push_back(line(QString::number(i),
                                       i % 2 ? QStringLiteral("SG") : QStringLiteral("JP"),
                                       QStringLiteral("Jurong")));
    // Shorter than the 100 ms steps used below, so one step of the fixture's clock is enough for a
    // waiting sample to be answered.
    engine->delay = std::chrono::milliseconds(10);
    struct Case {
        const char* name;
        qreal scrolled;      // down from the top
        const char* watched; // an item in view; none: the topmost row wholly in view
    };
    const Case cases[] = {{"at the top", 0, "searchField"}, {"scrolled down", 700, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        auto& scene = harness->scene();
        QQuickItem* view = scene.find(QStringLiteral("refreshListView"));
        ASSERT_NE(view, nullptr);
        // The distance is added to the present value because the top of a ListView need not lie at
        // contentY 0.
        view->setProperty("contentY", view->property("contentY").toReal() + c.scrolled);
        QQuickItem* watched = c.watched ? scene.find(QString::fromLatin1(c.watched)) : nullptr;
        if (!c.watched) {
            scene.restingRect(*view);
            const QRectF shown = zm::test::sceneRect(*view);
            // Picks the highest row that lies wholly in view. A row cut off by the upper edge is
            // passed over, as the check below needs the whole of it inside the list.
            for (QQuickItem* row : rowsIn(view)) {
                const QRectF at = zm::test::sceneRect(*row);
                if (shown.contains(at) && (!watched || at.y() < zm::test::sceneRect(*watched).y()))
                    watched = row;
            }
        }
        ASSERT_NE(watched, nullptr);
        ASSERT_TRUE(zm::test::sceneRect(*view).contains(scene.restingRect(*watched)));
        // Becomes null if the view destroys the row during the probe, so the test can notice that
        // before it asks for the position again.
        const QPointer<QQuickItem> kept(watched);
        const qreal before = scene.restingRect(*watched).y();

        scene.click(QStringLiteral("probeAction"));
        ASSERT_TRUE(model->probing());
        // Neither clock has moved yet, so no sample is answered and the start of the probe alone
        // is being checked.
        EXPECT_EQ(scene.restingRect(*kept).y(), before) << "when the probe starts";
        ASSERT_TRUE(scene.waitFor([&] {
            // The engine answers on the fixture's clock, the screen waits
            // on the page's.
            clock.advance(std::chrono::milliseconds(100));
            harness->clock().advance(std::chrono::milliseconds(100));
            return !model->probing();
        }));
        // Proves that the note did appear above the sections; without it, an unmoved row would
        // show nothing about the note's effect.
        ASSERT_FALSE(model->probeNote().isEmpty());
        ASSERT_TRUE(kept);
        EXPECT_EQ(scene.restingRect(*kept).y(), before) << "when the probe ends";
    }
}

TEST_F(NodesPageTest, TheActionsShowTheirHintsOnHover) {
    catalogue.lines = {line("1", "SG"), line("2", "JP")};
    setShortcuts({"2"}, {});
    engine->supported = false;
    show();
    auto& scene = harness->scene();
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("refreshAction"))), QStringLiteral("刷新线路"));
    // A disabled action still says why.
    ASSERT_FALSE(scene.find(QStringLiteral("probeAction"))->isEnabled());
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("probeAction"))),
              QStringLiteral("延迟检测暂不可用"));
    // Searches inside the named row, since the rows have star buttons with the same object name. A
    // missing row gives null.
    const auto starOf = [&](const char* row) {
        QQuickItem* found = scene.find(QString::fromLatin1(row));
        return found ? found->findChild<QQuickItem*>(QStringLiteral("starButton")) : nullptr;
    };
    EXPECT_EQ(scene.hoverToolTip(starOf("favorite-2")), QStringLiteral("取消收藏"));
    EXPECT_EQ(scene.hoverToolTip(starOf("line-1")), QStringLiteral("收藏"));
}

// A catalogue of the largest size a family may have: the list holds the rows
// in view, not the catalogue, while searching too, and still reaches the
// last row.
TEST_F(NodesPageTest, ALargeCatalogueMakesOnlyTheRowsInView) {
    for (int i = 1; i <= 1000; ++i)
        catalogue.lines.push_back(
            line(QString::number(i), i % 2 ? QStringLiteral("SG") : QStringLiteral("JP")));
    show();
    auto& scene = harness->scene();
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("line-1")) != nullptr; }));
    EXPECT_TRUE(scene.showsText(QStringLiteral("500/500 可用")));
    EXPECT_LT(linesAlive(), 60);

    // Among the names 线路 1 to 线路 1000 only one contains 999, hence a single row and the count 1/1.
    scene.type(QStringLiteral("searchField"), QStringLiteral("999"));
    EXPECT_EQ(model->query(), "999");
    EXPECT_NE(scene.find(QStringLiteral("line-999")), nullptr);
    EXPECT_TRUE(scene.showsText(QStringLiteral("1/1 可用")));
    EXPECT_EQ(scene.find(QStringLiteral("autoTile")), nullptr);
    EXPECT_LT(linesAlive(), 60);

    scene.click(QStringLiteral("clearSearch"));
    QQuickItem* view = scene.find(QStringLiteral("refreshListView"));
    ASSERT_NE(view, nullptr);
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    scene.settle();
    // Names are ordered as text, so 线路 998 comes after both 线路 1000 and 线路 98 and is the last of
    // the even ids, which make up JP.
    EXPECT_NE(scene.find(QStringLiteral("line-998")), nullptr) << "the last row of the last country";
    EXPECT_TRUE(scene.showsText(QStringLiteral("每30秒自动核实 · 下拉也可刷新")));
    EXPECT_LT(linesAlive(), 60);
}

// The engine's own probe against listeners on this machine, in real time.
TEST_F(NodesPageTest, TheProbeMeasuresLinesThroughTheEngine) {
    QTcpServer first, second, closed;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read while the server still listens, because serverPort() gives 0 once it is closed. Closing
    // it then leaves a local port number with no listener of this test behind it.
    const int closedPort = closed.serverPort();
    closed.close();
    const auto at = [](NodeItem n, int port) {
        n.port = port;
        return n;
    };
    catalogue.lines = {at(line("1", "SG"), first.serverPort()), at(line("2", "SG"), second.serverPort()),
                       at(line("3", "JP"), closedPort)};
    zm::test::FakeSecureStore keys;
    // Must be set before show(), which hands screenEngine to the providers. The empty deleter
    // keeps the shared pointer from deleting the clock, which systemClock() only lends by
    // reference.
    screenEngine = vpn::makeEngineStack(keys, std::shared_ptr<Clock>(&systemClock(), [](Clock*) {}),
                                        std::make_shared<SystemNameResolver>());
    show();
    auto& scene = harness->scene();
    ASSERT_TRUE(model->probeEnabled());
    scene.click(QStringLiteral("probeAction"));
    // The samples run on the system clock here, so the test waits in real time instead of
    // advancing a virtual clock.
    ASSERT_TRUE(scene.waitFor([&] { return !model->probing(); }));

    // A loopback answer is fast, but how fast depends on the machine's load,
    // so the signal word is not checked here.
    for (const char* key : {"line-1", "line-2"}) {
        const QString subtitle = subtitleOf(QString::fromLatin1(key));
        EXPECT_TRUE(
            subtitle.contains(QRegularExpression(QStringLiteral("^信号. · 延迟 \\d+ ms · 探测失败 0 次$"))))
            << subtitle.toStdString();
    }
    // With all four samples failed there is no time to grade, so the count of failures is the
    // whole subtitle.
    EXPECT_EQ(subtitleOf(QStringLiteral("line-3")), "探测失败 4 次");
    EXPECT_TRUE(model->probeNote().contains(QStringLiteral("每条线路连了 4 次探测端口")));
    // Called while the key store and the listeners, which are locals of this test, still exist;
    // the harness goes only later, in TearDown().
    screenEngine->dispose();
}

} // namespace
