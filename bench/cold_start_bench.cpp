// Cold start to the first frame and resident memory at the first screen:
// the app (through the launcher, as a user starts it), signed out and signed
// in, beside two empty Qt Quick windows with one Text from the same build, one
// Latin and one Chinese (the first Chinese text costs the font fall-back, the
// CJK face and its shaping, which the app pays for its first screen too).
// Each iteration starts the program afresh on a data folder of its own,
// waits for its "first frame drawn" line, reads its resident set and ends it.

#include <benchmark/benchmark.h>

#include <QDir>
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

enum class Account { signedOut, signedIn };

double residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble();
    return 0;
}

// A signed-in machine: the session entry the app's secure store reads.
bool storeSession(const QString& dataHome) {
    const QString folder = dataHome + QStringLiteral("/ZomelVPN/secure");
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    QFile entry(folder + QLatin1Char('/') + QString::fromLatin1(QByteArray("session").toHex()) +
                QStringLiteral(".entry"));
    if (!entry.open(QIODevice::WriteOnly) ||
        !entry.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray session = R"({"account_no":"A100001","device_id":"dev-1","access_token":"at-bench",)"
                               R"("refresh_token":"rt-bench","invite_code":""})";
    return entry.write(session) == session.size();
}

std::optional<Start> startOnce(const QString& program, Account account) {
    // Nothing of the user's own data folders: what the app stores decides
    // which screen it starts on.
    QTemporaryDir data;
    if (!data.isValid() || (account == Account::signedIn && !storeSession(data.path())))
        return std::nullopt;
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("LOCALAPPDATA"), data.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path() + QStringLiteral("/config"));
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

void coldStart(benchmark::State& state, const char* program, Account account) {
    double resident = 0;
    for (auto _ : state) {
        const auto start = startOnce(QString::fromLocal8Bit(program), account);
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

BENCHMARK_CAPTURE(coldStart, empty_quick_window, ZM_EMPTY_QUICK_APP, Account::signedOut)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, empty_quick_window_chinese, ZM_EMPTY_QUICK_APP_CHINESE, Account::signedOut)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, zomel_signed_out, ZM_LAUNCHER, Account::signedOut)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldStart, zomel_signed_in, ZM_LAUNCHER, Account::signedIn)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
