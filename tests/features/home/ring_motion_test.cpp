// The ring's motion and painting as the window shows them: what runs while
// its page is covered or the window is away, what a covered page still
// draws, the bob's steps, and the shadow and glow beyond the ring's square.
#include "app/shell/app_routes.h"
#include "app/shell/router.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/providers/core_providers.h"
#include "features/home/presentation/home_model.h"
#include "features/home/presentation/ring_bob.h"
#include "features/home/presentation/ring_painter.h"
#include "features/session/state/session_controller.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zm::home {
namespace {

using namespace std::chrono_literals;
using vpn::VpnStatus;

class StillConnection final : public HomeConnection {
public:
    Task<void> toggle() override { co_return; }
    Task<void> disconnect() override { co_return; }
};

// The home page at the root of the app's page stack, connecting unless told
// otherwise, with a page that can be pushed over it.
struct StackedHome {
    explicit StackedHome(VpnStatus status = VpnStatus::connecting)
        : stats(vpn::Delivery::synchronous)
        , harness({homeConnectionProvider.overrideWithValue(std::make_shared<StillConnection>()),
                   homeStatusProvider.overrideWithValue(status),
                   meProvider.overrideWithValue(json::Json{{"account_no", "A1000001"}}),
                   vpnStatsProvider.overrideWith([this](Ref&) { return stats.stream(); }),
                   secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        router.setScope({&harness.container(), &router, &harness.overlays()});
        harness.scene().loadText(R"(
import QtQuick
import Zomel.App
PageStack { property var stackRouter; router: stackRouter }
)",
                                 {{QStringLiteral("stackRouter"), QVariant::fromValue<QObject*>(&router)}});
        router.start();
        harness.clock().settle();
        ring = harness.scene().find(QStringLiteral("ring"));
    }

    bool running(const char* animation) {
        QObject* found = ring ? ring->findChild<QObject*>(QString::fromLatin1(animation)) : nullptr;
        EXPECT_TRUE(found) << animation;
        return found && found->property("running").toBool();
    }
    bool moving() { return running("ringSpin") && running("ringIdle"); }
    bool still() { return !running("ringSpin") && !running("ringIdle"); }
    void cover() {
        startDetached([](Task<QVariant> pushed) -> Task<void> {
            co_await std::move(pushed);
        }(router.push(QStringLiteral("/settings"))));
    }
    QString text(const char* name) {
        QQuickItem* item = harness.scene().find(QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item ? item->property("text").toString() : QString();
    }

    vpn::BroadcastStream<vpn::VpnStats> stats;
    shell::Router router{
        {{QStringLiteral("/home"),
          shell::modelPage<HomeModel>(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Home/HomePage.qml")))},
         {QStringLiteral("/settings"), shell::placeholder(QStringLiteral("SettingsPage"))}},
        [](const QString& at) {
            return at == QLatin1String("/") ? std::optional<QString>(QStringLiteral("/home")) : std::nullopt;
        }};
    test::PageHarness harness;
    QQuickItem* ring = nullptr;
};

// The home page lies under every other page for the whole session: its ring
// moves only while it is the page on top and the window is on screen.
TEST(RingMotion, RunsOnlyWhileItsPageIsOnTopAndTheWindowShown) {
    StackedHome home;
    auto& scene = home.harness.scene();
    ASSERT_TRUE(home.ring);
    EXPECT_TRUE(home.moving());

    home.cover();
    EXPECT_TRUE(scene.waitFor([&] { return home.still(); })) << "covered by the settings page";
    home.router.pop();
    EXPECT_TRUE(scene.waitFor([&] { return home.moving(); })) << "on top again";

    scene.view().showMinimized();
    EXPECT_TRUE(scene.waitFor([&] { return home.still(); })) << "minimised";
    scene.view().showNormal();
    EXPECT_TRUE(scene.waitFor([&] { return home.moving(); })) << "restored";

    scene.view().hide();
    EXPECT_TRUE(scene.waitFor([&] { return home.still(); })) << "hidden";
    scene.view().show();
    EXPECT_TRUE(scene.waitFor([&] { return home.moving(); })) << "shown";
}

// Covered while connected, the home page draws nothing: the traffic samples
// and the one-second ticker change nothing it shows until it is on top
// again, and then it shows the current figures at once.
TEST(CoveredHome, DrawsNoFrameForItsSecondsAndSamplesAndCatchesUpWhenUncovered) {
    StackedHome home(VpnStatus::connected);
    auto& scene = home.harness.scene();
    auto& clock = home.harness.clock();
    ASSERT_TRUE(home.ring);
    QQuickItem* page = scene.find(QStringLiteral("homePage"));
    ASSERT_TRUE(page);
    auto* model = qobject_cast<HomeModel*>(page->property("model").value<QObject*>());
    ASSERT_TRUE(model);
    home.stats.add({.rxRate = 1000, .connectedAt = clock.utcNow()});
    clock.settle();
    EXPECT_EQ(home.text("elapsed"), QStringLiteral("00:00:00"));

    home.cover();
    ASSERT_TRUE(scene.waitFor([&] { return !page->isVisible(); }));
    scene.settle(200); // the last frames of the push
    int frames = 0;
    QObject::connect(&scene.view(), &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    QSignalSpy changed(model, &HomeModel::changed);
    QSignalSpy ticks(model, &HomeModel::tick);
    const QDateTime connectedAt = clock.utcNow();
    for (int second = 1; second <= 5; ++second) {
        clock.advance(1s);
        home.stats.add({.rxRate = 1000 + 1000 * second, .connectedAt = connectedAt});
    }
    scene.settle(200);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_FALSE(model->tickerRunning());
    EXPECT_EQ(frames, 0);

    home.router.pop();
    EXPECT_TRUE(scene.waitFor([&] { return page->isVisible(); }));
    EXPECT_EQ(home.text("elapsed"), QStringLiteral("00:00:05"));
    EXPECT_TRUE(model->tickerRunning());
    clock.advance(1s);
    EXPECT_EQ(home.text("elapsed"), QStringLiteral("00:00:06"));
}

// The bob moves the mascot a device pixel at a time, at the moments the
// wave crosses into the next pixel: the look of the wave within half a
// pixel, with a frame for each pixel moved instead of one each display tick.
TEST(RingBob, StepsOneDevicePixelAtATimeAlongTheWave) {
    constexpr int kPeriod = 2400;
    constexpr qreal kAmplitude = 2.8;
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const qreal pixel = 1 / ratio;
        VirtualClock clock;
        RingBob bob;
        bob.setClock(clock);
        bob.setPeriod(kPeriod);
        bob.setAmplitude(kAmplitude);
        bob.setPixelRatio(ratio);
        int changes = 0;
        QObject::connect(&bob, &RingBob::offsetChanged, [&] { ++changes; });
        bob.setRunning(true);
        qreal last = bob.offset();
        qreal worst = 0;
        for (int ms = 1; ms <= 2 * kPeriod; ++ms) {
            clock.advance(1ms);
            const qreal now = bob.offset();
            EXPECT_LE(std::abs(now - last), pixel + 1e-9) << "at " << ms << " ms";
            EXPECT_NEAR(now / pixel, std::round(now / pixel), 1e-9) << "whole device pixels";
            last = now;
            const qreal wave = kAmplitude * std::sin(2 * std::numbers::pi * ms / kPeriod);
            worst = std::max(worst, std::abs(now - wave));
        }
        // Each step waits a millisecond or two past the crossing.
        EXPECT_LT(worst, pixel / 2 + 0.03);
        EXPECT_EQ(changes, 2 * int(bobSteps(kAmplitude, pixel).size()));
        EXPECT_LE(changes / (2.0 * kPeriod / 1000), 12.0) << "steps a second, against 60 frames";

        bob.setRunning(false);
        EXPECT_EQ(bob.offset(), 0);
        const int stopped = changes;
        clock.advance(10s);
        EXPECT_EQ(changes, stopped);
    }
}

// The painted item is the ring's square grown by the shadow's and glow's
// reach: they are drawn beyond the square and end inside the item.
TEST(RingPainting, TheShadowAndGlowAreDrawnWholeBeyondTheSquare) {
    struct Case {
        VpnStatus status;
        bool below, left, above;
    };
    // The shadow hangs 7 s low; the glow of a connected ring goes all round.
    for (const Case& c :
         {Case{VpnStatus::disconnected, true, true, false}, Case{VpnStatus::connected, true, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        RingItem item;
        item.setRingSize(300);
        item.setStatus(toShown(c.status));
        const int margin = static_cast<int>(item.overflow());
        ASSERT_GT(margin, 0);
        const int side = 300 + 2 * margin;
        item.setSize(QSizeF(side, side));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            item.paint(&painter);
        }
        const auto drawn = [&](QRect band) {
            int count = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    count += qAlpha(image.pixel(x, y)) > 0;
            return count;
        };
        EXPECT_EQ(drawn(QRect(margin, margin + 300, 300, margin)) > 0, c.below);
        EXPECT_EQ(drawn(QRect(0, margin, margin, 300)) > 0, c.left);
        EXPECT_EQ(drawn(QRect(margin, 0, 300, margin)) > 0, c.above);
        // Nothing reaches the item's own edges.
        EXPECT_EQ(drawn(QRect(0, 0, side, 1)) + drawn(QRect(0, side - 1, side, 1)) +
                      drawn(QRect(0, 0, 1, side)) + drawn(QRect(side - 1, 0, 1, side)),
                  0);
    }

    // A ring that starts disconnected makes its glow when it first
    // connects: the picture of one connected from the start.
    const auto paintOf = [](RingItem& item) {
        const int side = static_cast<int>(item.width());
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        return image;
    };
    RingItem later;
    RingItem connected;
    for (RingItem* item : {&later, &connected}) {
        item->setRingSize(300);
        const qreal side = 300 + 2 * std::ceil(item->overflow());
        item->setSize(QSizeF(side, side));
    }
    later.setStatus(toShown(VpnStatus::disconnected));
    paintOf(later);
    later.setStatus(toShown(VpnStatus::connected));
    connected.setStatus(toShown(VpnStatus::connected));
    EXPECT_EQ(paintOf(later), paintOf(connected));
}

// In a window: the glow shows left of the square, while the button keeps
// its size and a press there is not the ring's.
TEST(RingPainting, TheGlowShowsOutsideTheSquareOnScreen) {
    test::PageHarness harness;
    QObject* root = harness.scene().loadText(R"(
import QtQuick
import Zomel.Theme
import Zomel.Home
Rectangle {
    property int taps: 0
    color: Theme.paper
    TideRingButton {
        objectName: "ring"
        x: 70; y: 100
        size: 300
        status: VpnStatus.Connected
        reduceMotion: true
        onTapped: parent.taps++
    }
}
)");
    ASSERT_TRUE(root);
    auto& scene = harness.scene();
    QQuickItem* ring = scene.find(QStringLiteral("ring"));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->width(), 300);
    EXPECT_EQ(ring->height(), 320);
    scene.settle();
    const QImage shot = scene.grab();
    const QColor paper = shot.pixelColor(5, 5);
    for (const QPoint at : {QPoint(70 - 3, 250), QPoint(370 + 2, 250), QPoint(220, 100 - 3)}) {
        const QColor seen = shot.pixelColor(at);
        EXPECT_GT(std::abs(seen.red() - paper.red()) + std::abs(seen.blue() - paper.blue()), 12)
            << at.x() << "," << at.y();
    }
    scene.clickAt(QPointF(70 - 3, 250));
    EXPECT_EQ(root->property("taps").toInt(), 0);
    scene.clickAt(QPointF(220, 250));
    EXPECT_EQ(root->property("taps").toInt(), 1);
}

// The keyboard focus ring of the ring button shows on every ring colour: a
// whole circle clear of the ring's own edge (the pill below the ring may
// cover its bottom), never drawn under the painting.
TEST(RingPainting, TheFocusRingShowsWholeAndClearOfTheRingInEveryColour) {
    test::PageHarness harness;
    QObject* root = harness.scene().loadText(R"(
import QtQuick
import Zomel.Theme
import Zomel.Home
Rectangle {
    property alias status: ring.status
    property alias colour: ring.colour
    color: Theme.sand
    TideRingButton {
        id: ring
        objectName: "ring"
        x: 70; y: 100
        size: 300
        reduceMotion: true
    }
    Item { objectName: "away"; activeFocusOnTab: true }
}
)");
    ASSERT_TRUE(root);
    auto& scene = harness.scene();
    QQuickItem* ring = scene.find(QStringLiteral("ring"));
    QQuickItem* away = scene.find(QStringLiteral("away"));
    ASSERT_TRUE(ring && away);
    const QPointF centre(70 + 150, 100 + 150);
    const RingGeom g = RingGeom::of(300);
    const qreal ringEdge = g.outerRadius + g.outerStroke / 2;
    struct Case {
        int status;
        QColor colour;
    };
    const Case cases[] = {{int(shown::VpnStatus::Disconnected), QColor(0xFF8B5A2B)},
                          {int(shown::VpnStatus::Connected), QColor(0xFF3F6B10)},
                          {int(shown::VpnStatus::Connecting), QColor(0xFF3F6B10)},
                          {int(shown::VpnStatus::Error), QColor(0xFFC2453A)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        root->setProperty("status", c.status);
        root->setProperty("colour", c.colour);
        away->forceActiveFocus(Qt::TabFocusReason);
        scene.settle();
        const QImage plain = scene.grab();
        ring->forceActiveFocus(Qt::TabFocusReason);
        scene.settle();
        const QImage focused = scene.grab();
        int shownAt = 0;
        int rays = 0;
        qreal nearest = 1000;
        for (int i = 0; i < 360; ++i) {
            // Clockwise from the right: the pill lies around 90 degrees.
            if (i > 50 && i < 130)
                continue;
            ++rays;
            const qreal angle = i * std::numbers::pi / 180;
            bool seen = false;
            for (qreal r = ringEdge - 8; r < ringEdge + 12; r += 0.5) {
                const QPoint at = (centre + r * QPointF(std::cos(angle), std::sin(angle))).toPoint();
                const QColor before = plain.pixelColor(at);
                const QColor after = focused.pixelColor(at);
                const int change = std::abs(before.red() - after.red()) +
                                   std::abs(before.green() - after.green()) +
                                   std::abs(before.blue() - after.blue());
                if (change > 120) {
                    seen = true;
                    nearest = std::min(nearest, r);
                }
            }
            shownAt += seen;
        }
        EXPECT_GE(shownAt, rays * 95 / 100);
        EXPECT_GE(nearest, ringEdge + 1.5);
    }
}

} // namespace
} // namespace zm::home
