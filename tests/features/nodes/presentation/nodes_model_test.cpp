/*
 * Drives NodesModel without a page, on fake stores, a fake engine, a fake navigator and a virtual
 * clock that moves only when a test advances it. open() builds the container, pushes the routes
 * and creates the model, whose opening refresh fetches the catalogue. The tests then change the
 * clock, the lifecycle, the routes or the fakes, and read the effect from the model, from the
 * providers or from the count of fetches. Much of it concerns how the 30 s refresh timer, a
 * running refresh and a running probe keep out of each other's way.
 */
#include "tests/features/nodes/presentation/lines_fixture.h"

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using namespace zm::nodes::test;
using namespace std::chrono_literals;
using State = ui::AppLifecycle::State;

namespace {

// 24 lines in 8 countries: a full quality probe (6 lines a worker, four
// samples of 1.9 s each) takes about 46 s, longer than the refresh period.
NodeList wideCatalogue() {
    NodeList lines;
    for (const char* code : {"SG", "US", "JP", "HK", "DE", "GB", "FR", "NL"})
        for (int i = 1; i <= 3; ++i)
            lines.push_back(line(QString::fromLatin1(code) + QString::number(i), QString::fromLatin1(code)));
    return lines;
}

struct NodesModelTest : ::testing::Test, LinesFixture {
    std::unique_ptr<ProviderContainer> container;
    zm::test::FakeNavigator navigator;
    std::unique_ptr<ui::OverlayHost> overlays;
    std::unique_ptr<NodesModel> model;

    void SetUp() override {
        catalogue.lines = wideCatalogue();
        // Four samples on each of a worker's six lines at 1.9 s make 45.6 s, so a probe started on
        // opening runs across the 30 s tick and ends before the one at 60 s.
        engine->delay = 1900ms;
    }

    // Opens the screen over the home screen and lets its first refresh end.
    void open() {
        // With catalogue.hold set beforehand, the opening fetch stays held and the model is still
        // refreshing when open() returns.
        container = std::make_unique<ProviderContainer>(overrides());
        overlays = std::make_unique<ui::OverlayHost>(clock);
        pushOn(navigator, QStringLiteral("/home"));
        pushOn(navigator, QStringLiteral("/nodes"));
        model = std::make_unique<NodesModel>(ui::PageScope{container.get(), &navigator, overlays.get()});
        clock.settle();
    }

    void startProbe() {
        ASSERT_TRUE(model->probeEnabled());
        model->probe();
        ASSERT_TRUE(model->probing());
    }

    // Lets the catalogue answer the fetches held by the test.
    void answerFetches() {
        while (!catalogue.held.empty())
            catalogue.releaseOne();
        clock.settle();
    }

    // Read from the container and not through the model, so the counts can still be checked after
    // the model has been destroyed.
    qsizetype qualityResults() { return container->read(connection::probeQualityProvider).size(); }
    qsizetype latencyResults() { return container->read(connection::latencyProvider).size(); }

    // Loops call this by hand so that open() can run again, and the test framework calls it once
    // more at the end, when everything is already reset and nothing is left to do. The model goes
    // before the container its scope points to. The navigator, the clock and the fakes are not
    // reset and carry their state into the next pass.
    void TearDown() override {
        model.reset();
        // Held fetches end before the container goes.
        while (!catalogue.held.empty())
            catalogue.releaseOne();
        container.reset();
    }
};

TEST_F(NodesModelTest, OpensRefreshingEvenWithTheCatalogueInMemoryAndEmptiesEarlierResults) {
    container = std::make_unique<ProviderContainer>(overrides());
    // This watch causes the first fetch and puts the catalogue in memory before the screen exists.
    // The second of the two fetches counted below is the screen's opening refresh.
    auto keep = container->watch(nodesProvider);
    clock.settle();
    container->set(connection::latencyProvider, connection::LatencyMap{{QStringLiteral("SG1"), 30}});
    overlays = std::make_unique<ui::OverlayHost>(clock);
    pushOn(navigator, QStringLiteral("/nodes"));
    model = std::make_unique<NodesModel>(ui::PageScope{container.get(), &navigator, overlays.get()});
    EXPECT_TRUE(model->refreshing());
    EXPECT_EQ(model->body(), NodesModel::Body::Progress);
    clock.settle();
    EXPECT_FALSE(model->refreshing());
    EXPECT_EQ(model->body(), NodesModel::Body::List);
    EXPECT_EQ(catalogue.fetches, 2);
    EXPECT_EQ(latencyResults(), 0);
}

TEST_F(NodesModelTest, TheTimerRefreshesEvery30sOnlyWhenInFrontResumedAndIdle) {
    open();
    const int opened = catalogue.fetches;
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, opened + 1) << "a tick in front refreshes";

    catalogue.hold = true;
    model->refresh();
    // The second fetch was started by refresh() and is held across this tick, so a count of opened
    // + 2 means the tick added none.
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, opened + 2) << "a tick while refreshing does not start another";
    answerFetches();
    catalogue.hold = false;
    EXPECT_FALSE(model->refreshing());

    pushOn(navigator, QStringLiteral("/plans"));
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, opened + 2) << "another route is on top";
    // Returning to the screen by a pop brings no fetch of its own: the count is still opened + 2
    // at the next check. Resuming the app does fetch, without the clock moving.
    navigator.pop();

    lifecycle->set(State::Inactive);
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, opened + 2) << "the app is not in front";
    lifecycle->set(State::Resumed);
    EXPECT_EQ(catalogue.fetches, opened + 3) << "coming back refreshes at once";
}

TEST_F(NodesModelTest, AProbeLongerThanThePeriodIsNotCutShortByTheTimer) {
    open();
    const int opened = catalogue.fetches;
    // The probe note shows local time, so the offset is set before the probe starts: 08:00 UTC
    // plus 8 h reads as 16:00.
    clock.setUtcOffset(8h);
    startProbe();
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, opened) << "the tick skips while probing";
    EXPECT_TRUE(model->probing());
    // This makes 50 s since the probe began, past the 45.6 s it takes. The 10 s further down reach
    // the tick at 60 s, whose refresh empties the quality results and the note again.
    clock.advance(20s);
    EXPECT_FALSE(model->probing());
    EXPECT_EQ(qualityResults(), 24);
    EXPECT_EQ(latencyResults(), 24);
    EXPECT_EQ(container->read(connection::probeQualityProvider).value(QStringLiteral("SG1")),
              (connection::ProbeQuality{42, 0}));
    // The run ended 45.6 s after 16:00:00 local time (08:00 UTC).
    EXPECT_TRUE(model->probeNote().startsWith(QStringLiteral("16:00 每条线路连了 4 次探测端口")))
        << model->probeNote().toStdString();
    // Row 0 is the country header, so the first line is row 1.
    EXPECT_NE(model->lineRowList()[1].subtitle.indexOf(QStringLiteral("探测失败 0 次")), -1);
    clock.advance(10s);
    EXPECT_EQ(catalogue.fetches, opened + 1) << "the next tick catches up";
    EXPECT_EQ(qualityResults(), 0);
    EXPECT_TRUE(model->probeNote().isEmpty());
}

TEST_F(NodesModelTest, RefreshLeavingTheForegroundOrClosingAbandonsARunningProbe) {
    // Each interruption is given the fixture, so that the last one can destroy the model itself.
    // The checks on the model further down are guarded for that case.
    const std::function<void(NodesModelTest&)> interruptions[] = {
        [](NodesModelTest& t) { t.model->refresh(); },
        [](NodesModelTest& t) { t.lifecycle->set(State::Hidden); },
        [](NodesModelTest& t) { t.model.reset(); },
    };
    for (const auto& interrupt : interruptions) {
        open();
        container->set(connection::latencyProvider, connection::LatencyMap{{QStringLiteral("SG1"), 30}});
        startProbe();
        interrupt(*this);
        if (model) {
            EXPECT_FALSE(model->probing()) << "the probing state ends at once";
        }
        // Longer than the 45.6 s of a full run, so a probe that had gone on unseen would have
        // published its results by now.
        clock.advance(60s);
        EXPECT_EQ(qualityResults(), 0) << "the abandoned probe publishes nothing";
        if (model) {
            EXPECT_FALSE(model->probing());
            EXPECT_TRUE(model->probeNote().isEmpty());
        }
        // The lifecycle fake is kept from pass to pass, so the app is brought to the front again
        // before the next open().
        lifecycle->set(State::Resumed);
        TearDown();
    }
}

TEST_F(NodesModelTest, LeavingTheForegroundDuringARefreshClearsItsSpinner) {
    catalogue.hold = true;
    open();
    ASSERT_TRUE(model->refreshing());
    lifecycle->set(State::Hidden);
    EXPECT_FALSE(model->refreshing()) << "an overtaken refresh never clears the flag itself";
    // The held fetch ends only after the app has gone to the background. Its lines are still
    // taken, as the body turns to the list, but the refreshing flag stays down.
    answerFetches();
    EXPECT_FALSE(model->refreshing());
    EXPECT_EQ(model->body(), NodesModel::Body::List);

    catalogue.hold = false;
    const int before = catalogue.fetches;
    lifecycle->set(State::Resumed);
    EXPECT_EQ(catalogue.fetches, before + 1);
    EXPECT_FALSE(model->refreshing());
    clock.advance(30s);
    EXPECT_EQ(catalogue.fetches, before + 2) << "the timer runs again";
}

TEST_F(NodesModelTest, TheProbeActionFollowsEngineRefreshAndCatalogue) {
    struct Case {
        const char* name;
        std::function<void(NodesModelTest&)> arrange;
        bool enabled;
        const char* tooltip;
    } cases[] = {
        {"idle", [](NodesModelTest&) {}, true, "延迟检测（按地区抽样）"},
        {"refreshing",
         [](NodesModelTest& t) {
             // Holding the fetch keeps the refresh running while the action is checked. The action
             // is then disabled, but its tooltip stays the idle one.
             t.catalogue.hold = true;
             t.model->refresh();
         },
         false, "延迟检测（按地区抽样）"},
        {"probing", [](NodesModelTest& t) { t.model->probe(); }, false, "正在检测延迟"},
        {"failed catalogue",
         [](NodesModelTest& t) {
             t.catalogue.fail = true;
             t.model->refresh();
             t.clock.settle();
         },
         false, "延迟检测（按地区抽样）"},
        {"no probe on this engine",
         [](NodesModelTest& t) {
             t.engine->supported = false;
             t.model->refresh();
         },
         false, "延迟检测暂不可用"},
    };
    for (const auto& c : cases) {
        // The fakes are shared by the passes, so what the last case changed is put back before
        // open(), whose opening refresh has to succeed.
        catalogue.fail = false;
        catalogue.hold = false;
        engine->supported = true;
        open();
        c.arrange(*this);
        EXPECT_EQ(model->probeEnabled(), c.enabled) << c.name;
        EXPECT_EQ(model->probeTooltip(), QString::fromUtf8(c.tooltip)) << c.name;
        TearDown();
    }
}

TEST_F(NodesModelTest, AFailedCatalogueShowsTheErrorViewAndItsRetryReloads) {
    catalogue.fail = true;
    open();
    EXPECT_EQ(model->body(), NodesModel::Body::Error);
    // A fetch reads this flag when it starts, so it has to be cleared before refresh() is called.
    catalogue.fail = false;
    model->refresh();
    clock.settle();
    EXPECT_EQ(model->body(), NodesModel::Body::List);
}

TEST_F(NodesModelTest, ChoosingStoresTheSelectionAndCloses) {
    catalogue.lines = {line("1", "SG"),
                       with(line("2", "SG"),
                            [](NodeItem& n) {
                                n.available = false;
                                n.lockedReason = QStringLiteral("TIER");
                            }),
                       with(line("3", "SG"), [](NodeItem& n) {
                           n.available = false;
                           n.lockedReason = QStringLiteral("OFFLINE");
                       })};
    open();
    // An id that is not in the catalogue: it counts as a selection, so the choice is not
    // automatic, but it matches no line, which raises the warning.
    container->set(connection::selectedNodeProvider, QStringLiteral("gone"));
    EXPECT_TRUE(model->selectionWarning());
    EXPECT_FALSE(model->autoSelected());

    // The reason decides what a tap on a locked line does: OFFLINE leaves the two steps pushed by
    // open() as they are, while TIER goes on to the plans page.
    model->tapLine(QStringLiteral("3"));
    EXPECT_EQ(navigator.steps.size(), 2u) << "a locked line does nothing";
    model->tapLine(QStringLiteral("2"));
    EXPECT_EQ(navigator.steps.back().location, "/plans");
    navigator.pop();

    model->tapLine(QStringLiteral("1"));
    EXPECT_EQ(container->read(connection::selectedNodeProvider), QStringLiteral("1"));
    EXPECT_EQ(navigator.steps.back().kind, "pop");
    EXPECT_FALSE(model->selectionWarning());

    model->chooseAuto();
    EXPECT_EQ(container->read(connection::selectedNodeProvider), std::nullopt);
    EXPECT_TRUE(model->autoSelected());
}

TEST_F(NodesModelTest, TheAutomaticEntryHintFollowsWhatCanBeChosen) {
    // Without a host and port there is nothing to measure, so the automatic entry stays enabled
    // but its hint does not mention latency.
    const auto egress = with(line("e1", "HK"), [](NodeItem& n) {
        n.host.reset();
        n.port.reset();
        n.protocols = {QStringLiteral("TROJAN")};
    });
    struct Case {
        NodeList lines;
        bool enabled;
        const char* hint;
    } cases[] = {
        {{line("1", "SG")}, true, "连接时从本机检测延迟，选最低的可用线路"},
        {{egress}, true, "连接时自动使用可用线路"},
        {{with(line("1", "SG"), [](NodeItem& n) { n.saturated = true; })}, false, "暂时没有可自动选择的线路"},
    };
    for (const auto& c : cases) {
        catalogue.lines = c.lines;
        open();
        EXPECT_EQ(model->autoEnabled(), c.enabled) << c.hint;
        EXPECT_EQ(model->autoHint(), QString::fromUtf8(c.hint));
        model->chooseAuto();
        // The last step before chooseAuto() is the push made by open(), so a pop here means that
        // the choice was accepted and closed the screen.
        EXPECT_EQ(navigator.steps.back().kind == "pop", c.enabled) << c.hint;
        TearDown();
    }
}

TEST_F(NodesModelTest, ChipsOfferSgUsJpPresentAndFillTheSearch) {
    catalogue.lines = {line("1", "JP"), line("2", "SG"), line("3", "DE")};
    open();
    QStringList codes;
    for (const auto& chip : model->chips())
        codes << chip.toMap().value("code").toString();
    // The chips come in the order SG, US, JP and not in that of the catalogue. US is left out for
    // want of a line, and DE gets no chip although it has one.
    EXPECT_EQ(codes, (QStringList{"SG", "JP"}));
    model->pickCountry(QStringLiteral("SG"));
    EXPECT_EQ(model->query(), "新加坡");
    EXPECT_FALSE(model->queryBlank());
    ASSERT_EQ(model->lineRowList().size(), 2u);
    EXPECT_EQ(model->lineRowList()[1].id, "2");
}

TEST_F(NodesModelTest, AFailedFavouriteToggleKeepsTheStarAndShowsTheSnack) {
    catalogue.lines = {line("1", "SG")};
    open();
    secure->failWrites = true;
    model->toggleFavorite(QStringLiteral("1"));
    clock.settle();
    EXPECT_EQ(overlays->snackText(), "收藏没有保存成功，请重试");
    // With a single line in the catalogue, the last row is its country row whether or not a
    // favourites section stands above it, so back() is the same line before and after.
    EXPECT_FALSE(model->lineRowList().back().favorite);
    secure->failWrites = false;
    model->toggleFavorite(QStringLiteral("1"));
    clock.settle();
    EXPECT_TRUE(model->lineRowList().back().favorite);
    EXPECT_EQ(model->lineRowList().front().key, "section-favorites");
}

} // namespace
