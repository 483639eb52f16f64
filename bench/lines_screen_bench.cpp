// The lines screen over a large catalogue (3,000 lines, three families of
// 1,000): one keystroke in the search field, the time until the window has
// painted the answer, the CPU time that took, and how many rows (section
// headers, notes and line rows) the view created for it. The window is
// offscreen on the software scene graph.
//
// What the figures must show: a keystroke is answered within a frame, and
// the rows created follow the window's height, not the catalogue's size.

#include "tests/features/nodes/presentation/lines_fixture.h"
#include "tests/support/page_scene.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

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
    explicit LinesScreen(QSize window) {
        catalogue.lines = bigCatalogue(3000);
        setShortcuts({"3", "17", "250", "2999"}, {"4", "18"});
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

    std::unique_ptr<zm::test::PageHarness> harness;
    NodesModel* model = nullptr;
};

// From the key press until the frame that shows its answer has been painted.
void keystroke(benchmark::State& state, const char* before, QChar key, int windowHeight) {
    LinesScreen screen(QSize(440, windowHeight));
    QQuickItem* input = screen.input();
    if (!input) {
        state.SkipWithError("the lines screen did not show its list");
        return;
    }
    auto& view = screen.harness->scene().view();
    double cpuTotal = 0;
    qint64 created = 0;
    qint64 alive = 0;
    for (auto _ : state) {
        input->setProperty("text", QString::fromUtf8(before));
        input->forceActiveFocus();
        screen.harness->scene().settle(300);
        QList<QPointer<QQuickItem>> earlier;
        for (QQuickItem* row : rowItems(view.contentItem()))
            earlier.push_back(row);

        QEventLoop loop;
        const auto swapped = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::sendEvent(&view, &release);
        loop.exec();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuTotal += cpuSeconds() - cpuBefore;
        QObject::disconnect(swapped);

        const QList<QQuickItem*> now = rowItems(view.contentItem());
        alive += now.size();
        for (QQuickItem* row : now)
            if (!std::any_of(earlier.begin(), earlier.end(), [row](const auto& e) { return e == row; }))
                ++created;
    }
    const auto n = double(state.iterations());
    state.counters["cpu_ms"] = cpuTotal / n * 1000;
    state.counters["rows_created"] = double(created) / n;
    state.counters["rows_alive"] = double(alive) / n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    struct Case {
        const char* name;
        const char* before;
        char key;
        int height;
    };
    // "s" matches every Singapore, US and Swiss line and the cities with an
    // "s"; "sg" narrows it to Singapore.
    const Case cases[] = {
        {"lines/first_keystroke/window_860", "", 's', 860},
        {"lines/narrowing_keystroke/window_860", "s", 'g', 860},
        {"lines/first_keystroke/window_1720", "", 's', 1720},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, keystroke, c.before, QChar::fromLatin1(c.key), c.height)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
