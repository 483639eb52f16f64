// The home screen left open, as a user leaves it: frames painted per second,
// how many of them paint anything outside the ring, the mean area a frame
// paints, and the process's CPU time per minute, with reduce-motion on and
// off. The window is offscreen on the software scene graph, whose renderer
// reports the region each frame painted. As the engine does, one traffic
// sample arrives a second; the screen's one-second ticker runs on the same
// beat.
//
// What the figures must show: the ring's animations paint only the ring
// (outside the ring only the once-a-second texts change, with or without
// motion), an idle, disconnected screen under reduce-motion paints nothing
// at all, and neither does a home screen covered by the settings screen
// (the home page stays under every other page for the whole session).
//
// Each case runs ZM_BENCH_SECONDS seconds (10 by default) after a warm-up.

#include "app/shell/app_routes.h"
#include "app/shell/router.h"
#include "app/shell/update_prompt.h"
#include "core/async/detached.h"
#include "core/providers/core_providers.h"
#include "core/state/provider_container.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/home/presentation/home_model.h"
#include "features/session/state/session_controller.h"
#include "features/settings/presentation/settings_model.h"
#include "platform/vpn/contract/broadcast_stream.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QRegularExpression>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace zm;
using namespace std::chrono_literals;
using vpn::VpnStatus;

namespace {

constexpr char kRendererCategory[] = "qt.scenegraph.softwarecontext.renderer";

// The software renderer's debug line after each frame:
// "render QRegion(x,y wxh) ..." or "render QRegion(size=n, bounds=(...) - [(...), ...]) ...".
std::optional<QRegion> paintedRegion(const QString& line) {
    if (!line.startsWith(QLatin1String("render QRegion(")))
        return std::nullopt;
    const qsizetype list = line.indexOf(QLatin1String(" - ["));
    const QString rects = list >= 0 ? line.mid(list) : line;
    static const QRegularExpression rect(QStringLiteral(R"((-?\d+),(-?\d+) (\d+)x(\d+))"));
    QRegion region;
    for (const auto& m : rect.globalMatch(rects)) {
        region +=
            QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (list < 0)
            break; // "render QRegion(x,y wxh) <times>": one rectangle
    }
    return region;
}

// Regions painted while a measurement runs.
QList<QRegion>* g_painted = nullptr;
QtMessageHandler g_previous = nullptr;

void collectPaints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg && context.category && qstrcmp(context.category, kRendererCategory) == 0) {
        if (g_painted)
            if (auto region = paintedRegion(message))
                g_painted->push_back(*region);
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runEventLoop(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

std::chrono::milliseconds measuredSpan() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("ZM_BENCH_SECONDS", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 10);
}

class IdleConnection final : public home::HomeConnection {
public:
    Task<void> toggle() override { co_return; }
    Task<void> disconnect() override { co_return; }
};

// The home page at the root of a page stack, as the app has it, with the
// settings screen that can be pushed over it.
std::vector<shell::Route> homeAndSettings() {
    return {
        {QStringLiteral("/home"),
         shell::modelPage<home::HomeModel>(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Home/HomePage.qml")))},
        {QStringLiteral("/settings"),
         [](const shell::RouteMatch&, const ui::PageScope& scope) {
             return shell::PageBuild{
                 QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Settings/SettingsPage.qml")),
                 new settings::SettingsModel(scope, std::make_shared<shell::RootUpdateView>(*scope.overlays)),
                 {}};
         }},
    };
}

// The home screen with the connection held in one state; `covered`: with
// the settings screen pushed over it.
struct HomeScreen {
    HomeScreen(VpnStatus status, bool reduceMotion, bool covered)
        : stats(vpn::Delivery::synchronous)
        , harness({home::homeConnectionProvider.overrideWithValue(std::make_shared<IdleConnection>()),
                   home::homeStatusProvider.overrideWithValue(status),
                   connection::reduceConnectionMotionProvider.overrideWithValue(reduceMotion),
                   meProvider.overrideWithValue(json::Json{
                       {"account_no", "A1000001"},
                       {"entitlement", {{"plan_name", "标准"}, {"traffic_remaining_bytes", 52428800000}}}}),
                   home::vpnStatsProvider.overrideWith([this](Ref&) { return stats.stream(); }),
                   secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>())}) {
        router.setScope({&harness.container(), &router, &harness.overlays()});
        QObject* root =
            harness.scene().loadText(R"(
import QtQuick
import Zomel.App
Item {
    property var router
    PageStack { anchors.fill: parent; router: parent.router }
    OverlayLayer { anchors.fill: parent }
}
)",
                                     {{QStringLiteral("router"), QVariant::fromValue<QObject*>(&router)}});
        if (root)
            router.start();
        page = harness.scene().find(QStringLiteral("ring"));
        if (page && covered)
            startDetached([](Task<QVariant> pushed) -> Task<void> { co_await std::move(pushed); }(
                                                        router.push(QStringLiteral("/settings"))),
                          QStringLiteral("settings over home"));
        harness.clock().settle();
        connectedAt = harness.clock().utcNow().addSecs(-125);
        QObject::connect(&second, &QTimer::timeout, [this, status] {
            harness.clock().advance(1s);
            if (status != VpnStatus::connected)
                return;
            sent += 1 << 20;
            stats.add({.txBytes = sent / 8,
                       .rxBytes = sent,
                       .txRate = 130'000 + (sent >> 14),
                       .rxRate = 1'048'576 + (sent >> 12),
                       .connectedAt = connectedAt});
        });
        second.start(1s);
    }

    // The ring with everything drawn inside it, in the window's coordinates.
    QRect ringBounds() {
        QQuickItem* ring = harness.scene().find(QStringLiteral("ring"));
        if (!ring)
            return {};
        const QRectF own = test::sceneRect(*ring);
        return own.united(ring->mapRectToScene(ring->childrenRect())).toAlignedRect();
    }

    vpn::BroadcastStream<vpn::VpnStats> stats;
    // Outlives the window that shows its pages.
    shell::Router router{homeAndSettings(), [](const QString& at) {
                             return at == QLatin1String("/") ? std::optional<QString>(QStringLiteral("/home"))
                                                             : std::nullopt;
                         }};
    test::PageHarness harness;
    QQuickItem* page = nullptr;
    QDateTime connectedAt;
    qint64 sent = 0;
    QTimer second;
};

void homeScreen(benchmark::State& state, VpnStatus status, bool reduceMotion, bool covered) {
    const auto span = measuredSpan();
    for (auto _ : state) {
        HomeScreen screen(status, reduceMotion, covered);
        if (!screen.page) {
            state.SkipWithError("the home screen did not load");
            return;
        }
        runEventLoop(1500ms); // the first frames and the page's entrance
        const QRect ring = screen.ringBounds();
        int frames = 0;
        const auto swapped = QObject::connect(&screen.harness.scene().view(), &QQuickWindow::frameSwapped,
                                              [&frames] { ++frames; });
        QList<QRegion> painted;
        g_painted = &painted;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(span);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        g_painted = nullptr;
        QObject::disconnect(swapped);

        qint64 area = 0;
        int outside = 0;
        for (const QRegion& region : painted) {
            for (const QRect& rect : region)
                area += qint64(rect.width()) * rect.height();
            if (!(region - QRegion(ring)).isEmpty())
                ++outside;
        }
        state.SetIterationTime(seconds);
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["outside_ring_per_s"] = outside / seconds;
        state.counters["kpx_per_frame"] = painted.isEmpty() ? 0.0 : double(area) / painted.size() / 1000;
        state.counters["cpu_s_per_min"] = cpu / seconds * 60;
        if (frames > 0 && painted.isEmpty())
            state.SetLabel("painted regions not reported by this Qt build");
    }
}

struct Case {
    const char* name;
    VpnStatus status;
    bool reduceMotion;
    bool covered = false;
};
constexpr Case kCases[] = {
    {"home/connected_motion", VpnStatus::connected, false},
    {"home/connected_reduce_motion", VpnStatus::connected, true},
    {"home/connecting_motion", VpnStatus::connecting, false},
    {"home/idle_disconnected_motion", VpnStatus::disconnected, false},
    {"home/idle_disconnected_reduce_motion", VpnStatus::disconnected, true},
    {"home/covered_by_settings_disconnected_motion", VpnStatus::disconnected, false, true},
    {"home/covered_by_settings_connecting_motion", VpnStatus::connecting, false, true},
    {"home/covered_by_settings_connected_motion", VpnStatus::connected, false, true},
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1String(kRendererCategory)));
    g_previous = qInstallMessageHandler(collectPaints);
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark(c.name, homeScreen, c.status, c.reduceMotion, c.covered)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
