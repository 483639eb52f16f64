// The process code against real child processes: the stand-in Windows tools
// installed in a fresh root, the xray launch, and the process-group job.

#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "platform/standin/process_group_job.h"
#include "platform/vpn/os/adapter_stats.h"
#include "platform/vpn/os/deadline_process_runner.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/os/xray_process.h"
#include "tests/support/await.h"
#include "tests/support/process/eventually.h"
#include "tests/support/process/process_gone.h"
#include "tests/support/started.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace zm;
using namespace zm::vpn;
using zm::json::Json;
using zm::test::await;
using zm::test::eventually;
using zm::test::processGone;

namespace {

// Keeps the last matching entry in the order of the log, and matches by pid so that another run's
// events are not picked up. None means the event has not been logged yet, which lets callers poll
// with it. Entries without an event or pid fall back to "" and 0.
std::optional<Json> lastEvent(const standin::StandinToolState& state, const char* event, qint64 pid) {
    std::optional<Json> found;
    for (const Json& entry : state.entries("xray.exe"))
        if (entry.value("event", "") == event && entry.value("pid", qint64{0}) == pid)
            found = entry;
    return found;
}

// Each test gets its own tool root, so queued answers and logged calls do not carry over from one
// test to the next.
struct ProcessesTest : ::testing::Test {
    standin::StandinToolRoot root;
    QtProcessRunner runner;
    QtChildLauncher launcher;

    // A fatal failure here keeps the test body from running without a usable root.
    void SetUp() override { ASSERT_TRUE(root.valid()); }

    QString xray() const { return nativePath(root.paths().programFolder(), "xray.exe"); }

    // The argument own plays the part of the parent's environment, from which the launch picks
    // what the child may see. The arguments make the child take its configuration from standard
    // input.
    std::shared_ptr<SpawnedXray> launch(const QProcessEnvironment& own = {}) {
        return await(
            launchXrayProcess(launcher, own, xray(), {"run", "-c", "stdin:"}, root.paths().programFolder()));
    }
};

} // namespace

TEST_F(ProcessesTest, ToolsRunByAbsolutePathWithTheirAnswers) {
    root.state().addAnswer("powershell.exe", {{"exitCode", 0}, {"stdout", "4096 1024\r\n"}});
    EXPECT_EQ(await(readWindowsAdapterStats(runner, root.paths(), "xray0")), (AdapterStats{4096, 1024}));
    const auto calls = root.state().entries("powershell.exe");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["arguments"][0], "-NoProfile");
    // The whole script arrives as a single fourth argument, blanks included.
    EXPECT_EQ(calls[0]["arguments"].size(), 4u);

    EXPECT_TRUE(await(windowsIsAdministrator(runner, root.paths())));
    root.state().addAnswer("net.exe",
                           {{"arguments", {"session"}}, {"exitCode", 2}, {"stderr", "拒绝访问。"}});
    EXPECT_FALSE(await(windowsIsAdministrator(runner, root.paths())));
    const auto result = await(runner.run(windowsSystem32Tool(root.paths(), "net.exe"), {"session"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardError, QString::fromUtf8("拒绝访问。"));
}

// The paths are absolute, so they pass the path check and fail only at the start, with
// ProcessError. windowsIsAdministrator turns the same failure into false.
TEST_F(ProcessesTest, MissingOrUnrunnableProgramsFailToStart) {
    EXPECT_THROW(await(runner.run(root.path() + "/Windows/System32/reg.exe", {})), ProcessError);
    EXPECT_THROW(await(launcher.launch(root.path() + "/program/missing.exe", {}, {})), ProcessError);
    EXPECT_THROW(await(launcher.launch(root.path() + "/program/wintun.dll", {}, {})), ProcessError);
    EXPECT_FALSE(
        await(windowsIsAdministrator(runner, standin::StandinPlatformPaths(root.path() + "/nowhere"))));
}

TEST_F(ProcessesTest, AToolThatHangsIsKilledAtItsDeadline) {
    root.state().addAnswer("sc.exe", {{"hang", true}, {"times", 1}});
    // The deadline passes once the tool is seen hanging, however long the
    // machine takes to start it.
    auto clock = std::make_shared<VirtualClock>();
    DeadlineProcessRunner timed(std::make_shared<QtProcessRunner>(), clock, Millis(300));
    const QString sc = windowsSystem32Tool(root.paths(), "sc.exe");
    const auto run = test::start(timed.run(sc, {"query", "WireGuardTunnel$zomel"}));
    std::optional<qint64> pid;
    ASSERT_TRUE(eventually([&] {
        for (const Json& entry : root.state().entries("sc.exe"))
            if (entry.value("event", "") == "hanging")
                pid = entry["pid"].get<qint64>();
        return pid.has_value();
    }));
    // However much real time the start took, the virtual clock has not moved, so the deadline
    // cannot have passed yet.
    EXPECT_FALSE(run->done);
    clock->advance(Millis(300));
    ASSERT_TRUE(eventually([&] { return run->done; }));
    ASSERT_TRUE(run->value);
    EXPECT_EQ(run->value->exitCode, -1);
    EXPECT_TRUE(run->value->standardOutput.isEmpty());
    // The result may be delivered before the system has removed the process, so its end is awaited
    // separately.
    EXPECT_TRUE(eventually([&] { return processGone(*pid); }));
    // The next run of the same tool is not held up by the killed one.
    EXPECT_TRUE(
        await(timed.run(sc, {"query", "WireGuardTunnel$zomel"})).standardOutput.contains("FAILED 1060"));
}

// The configuration is written in two pieces and has to arrive as one text. The child's "stdin"
// event is awaited after the input is closed, since a reader sees the end of its input only then.
TEST_F(ProcessesTest, XrayGetsItsConfigurationAndOnlyTheAllowedEnvironment) {
    QProcessEnvironment own;
    own.insert("PATH", "/usr/bin:/bin");
    own.insert("Temp", "/tmp/zm");
    own.insert("ZM_ACCESS_TOKEN", "secret");
    own.insert("LD_PRELOAD", "/tmp/planted.so");
    const auto child = launch(own);
    ASSERT_GT(child->pid(), 0);
    const QByteArray config = R"({"inbounds":[{"protocol":"tun"}],"outbounds":[{"protocol":"freedom"}]})";
    child->write(config.left(10));
    child->write(config.mid(10));
    await(child->closeInput());
    ASSERT_TRUE(eventually([&] { return lastEvent(root.state(), "stdin", child->pid()).has_value(); }));
    EXPECT_EQ((*lastEvent(root.state(), "stdin", child->pid()))["data"], config.toStdString());

    const auto calls = root.state().entries("xray.exe");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0]["arguments"], Json({"run", "-c", "stdin:"}));
    EXPECT_EQ(calls[0]["workingDirectory"], root.paths().programFolder().toStdString());
    // Compares the whole environment, so a name that slipped through would fail the test, as would
    // a changed spelling of "Temp".
    EXPECT_EQ(calls[0]["environment"], Json({{"PATH", "/usr/bin:/bin"}, {"Temp", "/tmp/zm"}}));

    // It stays up until told to exit, and the exit code arrives.
    QCoreApplication::processEvents();
    EXPECT_FALSE(processGone(child->pid()));
    root.state().requestExit(child->pid(), 7);
    EXPECT_EQ(await(child->exitCode()), 7);
    // The exit code is kept: a second wait gets the same 7 instead of hanging.
    EXPECT_EQ(await(child->exitCode()), 7);
}

// A kill is reported as exit code -1. The write afterwards raises nothing by itself; the lost
// input shows when closeInput is awaited, so callers have to await it.
TEST_F(ProcessesTest, KilledXrayEndsAndRefusesItsInput) {
    const auto child = launch();
    const qint64 pid = child->pid();
    child->kill();
    EXPECT_EQ(await(child->exitCode()), -1);
    EXPECT_TRUE(processGone(pid));
    child->write("{}");
    EXPECT_THROW(await(child->closeInput()), ProcessError);
}

// The sleeper is started by the child and lives in the child's process group. Adopting the child,
// which leads that group, is what lets release() reach both.
TEST_F(ProcessesTest, ReleasingTheJobKillsTheChildAndWhatItStarted) {
    root.state().addAnswer("xray.exe", {{"spawnSleeper", true}});
    const auto child = launch();
    ASSERT_TRUE(eventually([&] { return lastEvent(root.state(), "spawned", child->pid()).has_value(); }));
    const qint64 sleeper = (*lastEvent(root.state(), "spawned", child->pid()))["child"].get<qint64>();
    ASSERT_FALSE(processGone(sleeper));

    standin::ProcessGroupJob job;
    // Only group leaders are ours to adopt whole.
    try {
        await(job.adopt(sleeper));
        // Reached only when adopt does not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "a process inside another group was adopted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), "无法把子进程纳入作业");
    }
    await(job.adopt(child->pid()));
    await(job.release());
    EXPECT_EQ(await(child->exitCode()), -1);
    EXPECT_TRUE(eventually([&] { return processGone(child->pid()) && processGone(sleeper); }));
    await(job.release()); // nothing left; never fails
}

// To POSIX kill(), 0 and -3 would mean process groups instead of one process, so they are refused
// by value. 4194310 passes that check and fails with another message, because no such process can
// be opened.
TEST_F(ProcessesTest, AdoptionRefusesWhatIsNoProcess) {
    standin::ProcessGroupJob job;
    for (const auto& [pid, text] : std::vector<std::pair<qint64, QString>>{
             {0, "无效的子进程"}, {-3, "无效的子进程"}, {4194303 + 7, "无法打开子进程"}}) {
        try {
            await(job.adopt(pid));
            ADD_FAILURE() << pid;
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), text) << pid;
        }
    }
}
