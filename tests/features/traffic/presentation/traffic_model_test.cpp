/*
 * Drives TrafficModel without a screen, on a virtual clock and a service that holds its answers
 * back. A test calls open(), which issues request 0, then completes requests by index and reads
 * the model's texts and flags. The tests cover stale answers, failure and retry, 64-bit
 * saturation, day selection and device naming. Indexes count requests from the last open(),
 * because TearDown() empties the list.
 */
#include "core/ui/overlay_host.h"
#include "features/traffic/presentation/traffic_model.h"
#include "tests/features/traffic/presentation/traffic_fixture.h"
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zm;
using namespace zm::traffic;
using namespace zm::traffic::test;
using Json = json::Json;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

struct TrafficModelTest : ::testing::Test, TrafficFixture {
    std::unique_ptr<ProviderContainer> container;
    zm::test::FakeNavigator navigator;
    std::unique_ptr<ui::OverlayHost> overlays;
    std::unique_ptr<TrafficModel> model;

    // Builds a fresh container, overlay host and model. The model keeps working through pointers
    // to the container and navigator, so it is replaced last here and destroyed first in
    // TearDown().
    void open() {
        container = std::make_unique<ProviderContainer>(overrides());
        overlays = std::make_unique<ui::OverlayHost>(clock);
        model = std::make_unique<TrafficModel>(ui::PageScope{container.get(), &navigator, overlays.get()});
        clock.settle();
    }
    void answer(std::size_t index, Json days) {
        api->answer(index, std::move(days));
        clock.settle();
    }
    // The model goes first, then every held request gets an empty answer so that no coroutine
    // stays waiting, and the container goes last. Requests a test already answered are completed a
    // second time here, which must stay harmless. A repeated call finds nothing left to do.
    void TearDown() override {
        model.reset();
        for (auto& pending : api->requests)
            pending.answer.setValue(Json{{"days", Json::array()}});
        api->requests.clear();
        container.reset();
    }
};

TEST_F(TrafficModelTest, ALoadOverTakenByARangeSwitchOrARefreshIsDropped) {
    open();
    ASSERT_EQ(api->requests.size(), 1u);
    EXPECT_EQ(api->requests[0].days, 7);
    EXPECT_TRUE(model->loading());

    model->changeRange(30);
    ASSERT_EQ(api->requests.size(), 2u);
    EXPECT_EQ(api->requests[1].days, 30);
    model->changeRange(30);
    EXPECT_EQ(api->requests.size(), 2u) << "choosing the shown range again loads nothing";

    // Totals add upload and download over the days: 1024 + 2048 = 3072 bytes, shown as 3 KB.
    answer(1, Json::array({day("2026-12-01", 1024, 0), day("2026-12-02", 2048, 0)}));
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->days().size(), 2u);
    answer(0, Json::array({day("2026-12-09", 1, 1)}));
    EXPECT_EQ(model->days().size(), 2u) << "the 7-day answer came late";
    EXPECT_EQ(model->totalText(), "3 KB");

    // A refresh whose answer loses to a later refresh, also when it fails.
    model->load();
    model->load();
    // Requests 2 and 3 are the two refreshes. The failure of number 2 must neither end the loading
    // state nor show an error, since number 3 is still out.
    api->fail(2);
    clock.settle();
    EXPECT_TRUE(model->loading());
    EXPECT_FALSE(model->failed());
    answer(3, Json::array({day("2026-12-02", 5, 5)}));
    EXPECT_EQ(model->totalText(), "10 B");
}

TEST_F(TrafficModelTest, AFailedLoadShowsTheErrorAndItsRetryLoadsAgain) {
    open();
    api->fail(0);
    clock.settle();
    EXPECT_FALSE(model->loading());
    EXPECT_TRUE(model->failed());
    // Starting the retry clears the error at once, before any answer arrives.
    model->load();
    EXPECT_TRUE(model->loading());
    EXPECT_FALSE(model->failed());
    answer(1, Json::array());
    EXPECT_FALSE(model->failed());
    EXPECT_FALSE(model->hasTraffic());
    EXPECT_EQ(model->devicesEmptyText(), "暂无设备用量");
}

TEST_F(TrafficModelTest, TotalsAtThe64BitLimitAreHeldThere) {
    open();
    // Upload sums to twice kMax and download to kMax + 10, so both overflow a plain addition.
    // Adding the two held sums overflows once more, and the total has to stay at kMax too.
    answer(0, Json::array({day("2026-12-01", kMax, 10, Json::array({device("a", kMax)})),
                           day("2026-12-02", kMax, kMax, Json::array({device("a", kMax), device("b", 1)}))}));
    const TrafficTotals totals = model->totals();
    EXPECT_EQ(totals.up, kMax);
    EXPECT_EQ(totals.down, kMax);
    EXPECT_EQ(totals.total, kMax);
    EXPECT_EQ(model->totalText(), formatTrafficBytes(kMax));
    EXPECT_EQ(model->selectedTotal(), formatTrafficBytes(kMax));
    const auto rows = model->devices();
    ASSERT_EQ(rows.size(), 2);
    // Device a is held at kMax and so is the sum it is divided by, which gives exactly 1. A
    // wrapped sum could turn a share negative, hence the lower bound on device b.
    EXPECT_EQ(rows[0].toMap().value("share").toDouble(), 1.0);
    EXPECT_GE(rows[1].toMap().value("share").toDouble(), 0.0);
    EXPECT_EQ(saturatingAdd(kMax - 1, 1), kMax);
    EXPECT_EQ(saturatingAdd(kMax - 1, 2), kMax);
}

TEST_F(TrafficModelTest, TheLastDayIsSelectedAndTheButtonsStopAtTheEnds) {
    open();
    answer(0, Json::array(
                  {day("2026-12-01", 100, 200), day("2026-12-02", 0, 0), day("2026-12-03", 1024, 1024)}));
    EXPECT_EQ(model->selectedIndex(), 2);
    EXPECT_EQ(model->selectedDate(), "2026-12-03 · UTC");
    EXPECT_EQ(model->selectedTotal(), "2 KB");
    EXPECT_EQ(model->chartLabel(), "每日流量柱状图，当前选中 2026-12-03，2 KB");
    EXPECT_TRUE(model->canPrevious());
    EXPECT_FALSE(model->canNext());
    EXPECT_EQ(model->firstDate(), "12/01");
    EXPECT_EQ(model->lastDate(), "12/03");
    // Three steps back from index 2 are one more than there are days, so the last call must leave
    // the selection at 0.
    model->previousDay();
    model->previousDay();
    model->previousDay();
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_FALSE(model->canPrevious());
    EXPECT_EQ(model->selectedUpload(), "100 B");
    EXPECT_EQ(model->selectedDownload(), "200 B");

    model->load();
    // With a single day the first and the last are the same, so neither button may be enabled.
    answer(1, Json::array({day("2026-12-03", 1, 0)}));
    EXPECT_FALSE(model->canPrevious());
    EXPECT_FALSE(model->canNext());
}

TEST_F(TrafficModelTest, DevicesAreNamedFromTheAccountOrByNumber) {
    struct Case {
        const char* name;
        std::optional<account::DeviceList> list;
        QStringList rows; // name|named
        bool retry;
    } cases[] = {
        {"named", deviceList({{"a", "办公电脑"}}), {"办公电脑|1", "设备 #gone|0"}, false},
        {"list failed", std::nullopt, {"设备 #a|0", "设备 #gone|0"}, true},
    };
    for (const auto& c : cases) {
        // Has to come before open(), because the provider takes its list from this member while
        // the model loads.
        devices = c.list;
        open();
        answer(0, Json::array(
                      {day("2026-12-01", 600, 400, Json::array({device("a", 700), device("gone", 300)}))}));
        QStringList rows;
        for (const auto& row : model->devices()) {
            const auto map = row.toMap();
            rows << map.value("name").toString() + QLatin1Char('|') +
                        QString::number(map.value("named").toBool());
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(model->deviceNamesRetry(), c.retry) << c.name;
        // Device a carried 700 of the 700 + 300 bytes, and the larger device comes first.
        EXPECT_DOUBLE_EQ(model->devices()[0].toMap().value("share").toDouble(), 0.7) << c.name;
        // Run by hand so that the next round starts with an empty request list and answer(0) again
        // means its first load. The framework's own call at the end is then an ordinary one.
        TearDown();
    }
    // Traffic without a per-device split.
    open();
    answer(0, Json::array({day("2026-12-01", 600, 400)}));
    EXPECT_TRUE(model->hasTraffic());
    EXPECT_TRUE(model->devices().isEmpty());
    EXPECT_EQ(model->devicesEmptyText(), "暂未收到设备维度的明细");
    EXPECT_FALSE(model->deviceNamesRetry());
}

} // namespace
