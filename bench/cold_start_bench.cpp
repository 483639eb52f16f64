// Cold start to the first frame and resident memory at the first screen of
// the app (through the launcher, as a user starts it), signed out and signed
// in, each start paired with one of the yardstick: an empty Qt Quick window
// with one Chinese text from the same build (the first Chinese text costs the
// font fall-back, the CJK face and its shaping, which the app pays for its
// first screen too). Each start runs afresh on a data folder of its own,
// waits for the program's "first frame drawn" line, reads its resident set
// and ends it.
//
// The starts of a case run in rounds of app, yardstick, yardstick, app, so a
// machine whose speed drifts weighs on both sides of every pair alike; the
// figures are the ratios app / yardstick pair by pair (minimum, median,
// maximum), beside the median of each side. ZM_BENCH_ROUNDS sets the rounds
// of a case (10, two pairs each).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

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
    Start start{double(clock.nsecsElapsed()) / 1e9, residentKiB(process.processId())};
    process.kill();
    process.waitForFinished(5000);
    return start;
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

struct Case {
    const char* name;
    Account account;
};

// Runs one case; false when a start failed.
bool runCase(const Case& c, const QString& app, const QString& yardstick, int rounds) {
    std::vector<double> appSeconds, yardSeconds, appKiB, yardKiB, timeRatios, memoryRatios;
    for (int round = 0; round < rounds; ++round) {
        // A B B A: the first pair is app then yardstick, the second the other
        // way round.
        std::optional<Start> first = startOnce(app, c.account);
        std::optional<Start> yard1 = startOnce(yardstick, Account::signedOut);
        std::optional<Start> yard2 = startOnce(yardstick, Account::signedOut);
        std::optional<Start> second = startOnce(app, c.account);
        if (!first || !yard1 || !yard2 || !second) {
            std::printf("%s: a program did not draw its first frame\n", c.name);
            return false;
        }
        for (const auto& [ours, theirs] : {std::pair{*first, *yard1}, std::pair{*second, *yard2}}) {
            appSeconds.push_back(ours.seconds);
            yardSeconds.push_back(theirs.seconds);
            appKiB.push_back(ours.residentKiB);
            yardKiB.push_back(theirs.residentKiB);
            timeRatios.push_back(ours.seconds / theirs.seconds);
            memoryRatios.push_back(ours.residentKiB / theirs.residentKiB);
        }
    }
    const Spread time = spread(timeRatios);
    const Spread memory = spread(memoryRatios);
    std::printf("%-10s %5zu pairs  first frame %7.1f ms vs %7.1f ms  ratio %.2f / %.2f / %.2f   "
                "resident %6.1f MiB vs %6.1f MiB  ratio %.2f / %.2f / %.2f\n",
                c.name, timeRatios.size(), spread(appSeconds).median * 1000,
                spread(yardSeconds).median * 1000, time.min, time.median, time.max,
                spread(appKiB).median / 1024, spread(yardKiB).median / 1024, memory.min, memory.median,
                memory.max);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    bool ok = false;
    int rounds = qEnvironmentVariableIntValue("ZM_BENCH_ROUNDS", &ok);
    if (!ok || rounds <= 0)
        rounds = 10;
    const QString app = QString::fromLocal8Bit(ZM_LAUNCHER);
    const QString yardstick = QString::fromLocal8Bit(ZM_EMPTY_QUICK_APP_CHINESE);
    std::printf("cold start: the app / an empty Qt Quick window with one Chinese text, paired A B B A; "
                "medians, then ratios min / median / max\n");
    // One warm-up start of each, not counted: the first start after a build
    // reads every file from disk.
    startOnce(app, Account::signedIn);
    startOnce(yardstick, Account::signedOut);
    int code = 0;
    for (const Case& c : {Case{"signed out", Account::signedOut}, Case{"signed in", Account::signedIn}})
        if (!runCase(c, app, yardstick, rounds))
            code = 1;
    return code;
}
