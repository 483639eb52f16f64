/*
 * Shows the real traffic page in a page harness and checks what a user sees and can press. show()
 * puts a TrafficModel behind the page, then the test answers the held requests and settles the
 * clock and the scene before it looks up items by object name. TearDown() also checks that the
 * scene collected no rich text items and no warnings, so a test can fail there after its own
 * checks have passed.
 */
#include "features/traffic/presentation/traffic_chart.h"
#include "features/traffic/presentation/traffic_model.h"
#include "tests/features/traffic/presentation/traffic_fixture.h"
#include "tests/support/page_scene.h"
#include "tests/support/refresh_pull.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::traffic;
using namespace zm::traffic::test;
using Json = json::Json;

namespace {

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Traffic/TrafficPage.qml"));

struct TrafficPageTest : ::testing::Test, TrafficFixture {
    std::unique_ptr<zm::test::PageHarness> harness;
    // Set by show() and not deleted by this fixture. It is a plain pointer, so it must not be used
    // once the harness is gone.
    TrafficModel* model = nullptr;

    void show() {
        // The harness brings its own clock, so the fixture's clock is left out and tests must
        // settle harness->clock() instead.
        harness = std::make_unique<zm::test::PageHarness>(overrides(false));
        model = new TrafficModel(harness->scope());
        ASSERT_NE(harness->showPage(kPage, model), nullptr);
        harness->clock().settle();
    }
    // A missing item gives an empty string, so a comparison with expected text fails instead of
    // crashing.
    QString textOf(const char* name) {
        QQuickItem* item = harness->scene().find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }
    void TearDown() override {
        if (harness) {
            // Checked before the reset, because the scene belongs to the harness.
            EXPECT_TRUE(harness->scene().richTextItems().isEmpty());
            EXPECT_TRUE(harness->scene().warnings().isEmpty())
                << harness->scene().warnings().join('\n').toStdString();
        }
        harness.reset();
        for (auto& pending : api->requests)
            pending.answer.setValue(Json{{"days", Json::array()}});
    }
};

TEST_F(TrafficPageTest, ShowsTotalsDevicesAndSelectsADayFromTheChart) {
    devices = deviceList({{"a", "办公电脑"}});
    show();
    auto& scene = harness->scene();
    EXPECT_NE(scene.find(QStringLiteral("trafficProgress")), nullptr);
    // The total is 2048 + 0 + 512 = 2560 bytes, or 2.5 KB, and the last day alone has 512 B.
    // Device "old" is missing from the account's list, so its row falls back to the number.
    api->answer(
        0, Json::array({day("2026-12-01", 1024, 1024, Json::array({device("a", 1536), device("old", 512)})),
                        day("2026-12-02", 0, 0), day("2026-12-03", 512, 0)}));
    harness->clock().settle();
    scene.settle();
    EXPECT_EQ(textOf("traffic-total"), "2.5 KB");
    EXPECT_EQ(textOf("traffic-selected-date"), "2026-12-03 · UTC");
    EXPECT_EQ(textOf("traffic-selected-total"), "512 B");
    EXPECT_NE(scene.find(QStringLiteral("traffic-device-a")), nullptr);
    EXPECT_NE(scene.find(QStringLiteral("traffic-device-old")), nullptr);
    EXPECT_TRUE(scene.showsText(QStringLiteral("设备 #old")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("保留历史用量，按设备编号显示")));
    EXPECT_FALSE(scene.find(QStringLiteral("nextDay"))->isEnabled());

    // A press on the first third of the chart selects the first day.
    QQuickItem* chart = scene.find(QStringLiteral("traffic-chart"));
    ASSERT_NE(chart, nullptr);
    const QRectF area = zm::test::sceneRect(*chart);
    // Three days share the width, so a point 5 units from the left edge falls on the first.
    scene.clickAt(QPointF(area.left() + 5, area.center().y()));
    EXPECT_EQ(textOf("traffic-selected-date"), "2026-12-01 · UTC");
    EXPECT_EQ(chart->property("selectedIndex").toInt(), 0);
    EXPECT_FALSE(scene.find(QStringLiteral("previousDay"))->isEnabled());

    // The second range segment asks for 30 days. That request stays unanswered, so the progress
    // item must be back.
    scene.click(QStringLiteral("segment1"));
    EXPECT_EQ(api->requests.back().days, 30);
    EXPECT_NE(scene.find(QStringLiteral("trafficProgress")), nullptr);
}

TEST_F(TrafficPageTest, AFailedLoadOffersTheRetry) {
    show();
    api->fail(0);
    harness->clock().settle();
    harness->scene().settle();
    harness->scene().click(QStringLiteral("reloadButton"));
    // One request from opening the page and one from the button.
    EXPECT_EQ(api->requests.size(), 2u);
    api->answer(1, Json::array());
    harness->clock().settle();
    harness->scene().settle();
    EXPECT_TRUE(harness->scene().showsText(QStringLiteral("这段时间暂无流量记录")));

    // A pull loads again, and the indicator turns until the answer is in.
    zm::test::pullDown(harness->scene(), harness->scene().find(QStringLiteral("trafficList")));
    ASSERT_EQ(api->requests.size(), 3u);
    // Request 2 is still held here, which keeps the indicator running; its answer, even an empty
    // one, stops it.
    EXPECT_TRUE(model->pull()->property("running").toBool());
    api->answer(2, Json::array());
    harness->clock().settle();
    EXPECT_FALSE(model->pull()->property("running").toBool());
}

} // namespace
