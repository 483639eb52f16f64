// The lines screen over a large catalogue (1,000 and 3,000 lines): one
// keystroke in the search field, from the key press until the window has
// painted the answer, the CPU time that took, and how many rows (section
// headers, notes and line rows) the view created for it; and a 40-px step of
// scrolling until it is painted. The window is offscreen on the software
// scene graph.
//
// A keystroke is answered by the first frame synchronised after the screen's
// query equals the typed text and its rows have changed. A key that never
// reaches the field is a failure of the case, never a figure: the case ends
// with an error that says how many keys were lost.
//
// What the figures must show: a keystroke is answered within a frame
// (16.7 ms) at either size, and the rows created follow the window's height,
// not the catalogue's size.

#include "tests/features/nodes/presentation/lines_fixture.h"
#include "tests/support/page_scene.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <sys/resource.h>

using namespace zm;
using namespace zm::nodes;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

NodeList bigCatalogue(int count) {
    static const char* const countries[] = {"SG", "US", "JP", "HK", "TW", "KR", "DE", "GB", "FR", "NL",
                                            "CA", "AU", "IN", "BR", "TR", "AE", "SE", "CH", "IT", "ES"};
    static const char* const cities[] = {"North", "South", "East", "West", "Central"};
    NodeList lines;
    for (int i = 1; i <= count; ++i) {
        NodeItem n = nodes::test::line(QString::number(i), QString::fromLatin1(countries[i % 20]),
                                       QString::fromLatin1(cities[i % 5]) + QString::number(i % 7));
        n.load = i % 100;
        n.isRecommended = i % 50 == 0;
        if (i % 9 == 0) {
            n.available = false;
            n.lockedReason = i % 2 ? QStringLiteral("TIER") : QStringLiteral("MAINTENANCE");
            n.host.reset();
            n.port.reset();
            n.load.reset();
            n.protocols.clear();
        }
        lines.push_back(std::move(n));
    }
    return lines;
}

// Every row the list holds now: its delegates carry their row's key.
QList<QQuickItem*> rowItems(QQuickItem* root) {
    QList<QQuickItem*> rows;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        const QString name = item->objectName();
        for (const char* prefix : {"line-", "favorite-", "recent-", "section-", "note-"})
            if (name.startsWith(QLatin1String(prefix))) {
                rows.push_back(item);
                return;
            }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return rows;
}

struct LinesScreen : nodes::test::LinesFixture {
    LinesScreen(int lines, QSize window) {
        catalogue.lines = bigCatalogue(lines);
        setShortcuts({"3", "17", "250", "999"}, {"4", "18"});
        harness = std::make_unique<zm::test::PageHarness>(overrides(false), window);
        nodes::test::pushOn(harness->navigator(), QStringLiteral("/home"));
        nodes::test::pushOn(harness->navigator(), QStringLiteral("/nodes"));
        model = new NodesModel(harness->scope());
        harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Nodes/NodesPage.qml")), model);
        harness->clock().settle();
        harness->scene().waitFor([&] { return model->body() == NodesModel::Body::List; }, 60000);
        harness->scene().settle(200);
    }

    QQuickItem* input() {
        QQuickItem* field = harness->scene().find(QStringLiteral("searchField"));
        return field ? field->property("input").value<QQuickItem*>() : nullptr;
    }
    QQuickItem* list() { return harness->scene().find(QStringLiteral("refreshListView")); }
    QQuickWindow& window() { return harness->scene().view(); }

    std::unique_ptr<zm::test::PageHarness> harness;
    NodesModel* model = nullptr;
};

// Runs the event loop until the first frame swapped after a synchronisation
// that found `answered()` true, or `limitMs` passed; the wall and CPU time
// from `wall` until that frame, or none.
struct Frame {
    double ms = 0;
    double cpuMs = 0;
};
std::optional<Frame> untilAnsweredFrame(QQuickWindow& window, const std::function<bool()>& answered,
                                        const QElapsedTimer& wall, double cpuStart, int limitMs = 2000) {
    QEventLoop loop;
    bool synced = false;
    std::optional<Frame> frame;
    const auto sync = QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &loop, [&] { synced = synced || answered(); },
        Qt::DirectConnection);
    const auto swapped = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            if (!synced || frame)
                return;
            frame = Frame{double(wall.nsecsElapsed()) / 1e6, (cpuSeconds() - cpuStart) * 1000};
            loop.quit();
        },
        Qt::DirectConnection);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(sync);
    QObject::disconnect(swapped);
    return frame;
}

void report(benchmark::State& state, std::vector<double> ms, double cpuMs) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    state.counters["max_ms"] = ms.back();
    state.counters["cpu_ms"] = cpuMs / double(n);
}

// One key typed after the field was set to `before` and given the focus, as
// a user's first key after the field was emptied or a further key.
void keystroke(benchmark::State& state, const char* name, int lines, const char* before, QChar key,
               int windowHeight) {
    LinesScreen screen(lines, QSize(440, windowHeight));
    QQuickItem* input = screen.input();
    auto* rows = qobject_cast<QAbstractItemModel*>(screen.model->lines());
    if (!input || !rows) {
        state.SkipWithError("the lines screen did not show its list");
        return;
    }
    const QString start = QString::fromUtf8(before);
    const QString typed = start + key;
    auto& window = screen.window();
    bool rowsChanged = false;
    const auto changed = [&] { rowsChanged = true; };
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, changed);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, changed);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, changed);
    QObject::connect(rows, &QAbstractItemModel::modelReset, changed);

    std::vector<double> times;
    double cpuTotal = 0;
    qint64 created = 0;
    qint64 alive = 0;
    int lost = 0;
    int iteration = 0;
    for (auto _ : state) {
        ++iteration;
        input->setProperty("text", start);
        input->forceActiveFocus();
        screen.harness->scene().settle(300);
        QList<QPointer<QQuickItem>> earlier;
        for (QQuickItem* row : rowItems(window.contentItem()))
            earlier.push_back(row);

        rowsChanged = false;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
        const auto frame = untilAnsweredFrame(
            window, [&] { return rowsChanged && screen.model->query() == typed; }, wall, cpuBefore);
        if (!frame) {
            ++lost;
            fprintf(stderr, "%s: iteration %d: the key was not taken (query \"%s\", focus on %s)\n", name,
                    iteration, qPrintable(screen.model->query()),
                    window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className()
                                             : "nothing");
            state.SetIterationTime(0);
            continue;
        }
        state.SetIterationTime(frame->ms / 1000);
        times.push_back(frame->ms);
        cpuTotal += frame->cpuMs;

        const QList<QQuickItem*> now = rowItems(window.contentItem());
        alive += now.size();
        for (QQuickItem* row : now)
            if (!std::any_of(earlier.begin(), earlier.end(), [row](const auto& e) { return e == row; }))
                ++created;
    }
    const auto answered = double(std::max<std::size_t>(times.size(), 1));
    report(state, times, cpuTotal);
    state.counters["rows_created"] = double(created) / answered;
    state.counters["rows_alive"] = double(alive) / answered;
    if (lost > 0) {
        const std::string message = std::to_string(lost) + " of " + std::to_string(iteration) +
                                    " keys were not taken; answered: median " +
                                    std::to_string(state.counters["median_ms"].value) + " ms";
        state.SkipWithError(message.c_str());
    }
}

// One 40-px step down the list from its top, until the frame that shows it.
void scrollStep(benchmark::State& state, int lines, int windowHeight) {
    LinesScreen screen(lines, QSize(440, windowHeight));
    QQuickItem* list = screen.list();
    if (!list) {
        state.SkipWithError("the lines screen did not show its list");
        return;
    }
    auto& window = screen.window();
    std::vector<double> times;
    double cpuTotal = 0;
    for (auto _ : state) {
        const double target = list->property("contentY").toDouble() + 40;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        list->setProperty("contentY", target);
        const auto frame = untilAnsweredFrame(
            window, [] { return true; }, wall, cpuBefore);
        if (!frame) {
            state.SkipWithError("the step was never painted");
            return;
        }
        state.SetIterationTime(frame->ms / 1000);
        times.push_back(frame->ms);
        cpuTotal += frame->cpuMs;
    }
    report(state, times, cpuTotal);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    struct Case {
        const char* name;
        int lines;
        const char* before;
        char key;
        int height;
    };
    // "s" matches every Singapore, US and Swiss line and the cities with an
    // "s"; "sg" narrows it to Singapore; "1" matches line names scattered
    // over every country.
    const Case cases[] = {
        {"lines/3000/first_keystroke/window_860", 3000, "", 's', 860},
        {"lines/3000/narrowing_keystroke/window_860", 3000, "s", 'g', 860},
        {"lines/3000/scattered_keystroke/window_860", 3000, "", '1', 860},
        {"lines/3000/first_keystroke/window_1720", 3000, "", 's', 1720},
        {"lines/1000/first_keystroke/window_860", 1000, "", 's', 860},
        {"lines/1000/narrowing_keystroke/window_860", 1000, "s", 'g', 860},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, keystroke, c.name, c.lines, c.before, QChar::fromLatin1(c.key),
                                     c.height)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("lines/3000/scroll_step_40px/window_860", scrollStep, 3000, 860)
        ->UseManualTime()
        ->Iterations(60)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
