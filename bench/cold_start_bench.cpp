// Cold start to the first frame and resident memory at the first screen:
// the app (through the launcher, as a user starts it) beside an empty Qt
// Quick window with one Text from the same build. Each iteration starts the
// program afresh, waits for its "first frame drawn" line, reads its resident
// set and ends it.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

namespace {

struct Start {
    double seconds = 0;
    double residentKiB = 0;
};

double residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble();
    return 0;
}

std::optional<Start> startOnce(const QString& program) {
    static QTemporaryDir appData;
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("LOCALAPPDATA"), appData.path());
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray errors;
    while (!errors.contains("first frame drawn")) {
        if (!process.waitForReadyRead(20000)) {
            process.kill();
            process.waitForFinished(5000);
            return std::nullopt;
        }
        errors += process.readAllStandardError();
    }
    Start start{clock.nsecsElapsed() / 1e9, residentKiB(process.processId())};
    process.kill();
    process.waitForFinished(5000);
    return start;
}

void coldStart(benchmark::State& state, const char* program) {
    double resident = 0;
    for (auto _ : state) {
        const auto start = startOnce(QString::fromLocal8Bit(program));
        if (!start) {
            state.SkipWithError("the program did not draw its first frame");
            return;
        }
        state.SetIterationTime(start->seconds);
        resident = start->residentKiB;
    }
    state.counters["resident_MiB"] = resident / 1024;
}

} // namespace

BENCHMARK_CAPTURE(coldStart, empty_quick_window, ZM_EMPTY_QUICK_APP)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, zomel_first_screen, ZM_LAUNCHER)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
