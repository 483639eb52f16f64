// Pure rules of the OS pieces: folder sanitising and tool paths, PowerShell
// quoting, the xray environment, the tunnel check's status line, adapter
// statistics, the administrator check and the network epoch.

#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/os/adapter_stats.h"
#include "platform/vpn/os/network_epoch.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/powershell_quote.h"
#include "platform/vpn/os/tunnel_check.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/os/xray_process.h"
#include "tests/support/await.h"
#include "tests/support/process/scripted_process_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zm;
using namespace zm::vpn;
using zm::test::await;
using zm::test::ScriptedProcessRunner;

// An unusable value gives the fallback instead of an error. A network share, a ".." step, a path
// without a backslash after the drive, a drive that is no letter, an empty text and an unset
// variable all end there. A good path loses at most one trailing backslash, so "e:\" becomes "e:".
TEST(WindowsFolder, SanitisedWithFallback) {
    const QString fallback = "C:\\Windows";
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, fallback},
        {"C:\\Windows", "C:\\Windows"},
        {"D:\\OS\\", "D:\\OS"},
        {"D:\\OS\\\\", "D:\\OS\\"}, // one backslash only
        {"e:\\", "e:"},
        {"\\\\server\\share\\Windows", fallback},
        {"C:\\Windows\\..\\Users\\x", fallback},
        {"C:Windows", fallback},
        {"1:\\Windows", fallback},
        {"", fallback},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(sanitizeWindowsFolder(value), expected) << value.value_or("<unset>").toStdString();
    // Each character sits in the middle of an otherwise acceptable path, so that character alone
    // causes the fallback.
    for (const char* bad : {"\"", "*", "?", "<", ">", "|", ";"})
        EXPECT_EQ(sanitizeWindowsFolder(QString("C:\\Win") + bad + "dows"), fallback) << bad;
}

TEST(WindowsFolder, ToolsAreAbsoluteBelowTheStandinRoot) {
    const standin::StandinPlatformPaths paths("/opt/root");
    EXPECT_EQ(windowsSystem32Tool(paths, "net.exe"), "/opt/root/Windows/System32/net.exe");
    EXPECT_EQ(windowsPowerShellExe(paths),
              "/opt/root/Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
}

// PowerShell also takes the typographic single quotes as string delimiters, so doubling only the
// ASCII one would let a text end its own string. Each quote is doubled as itself: a'b becomes
// 'a''b'. Double quotes and $ stay as they are.
TEST(PowerShellQuote, EveryQuoteCharacterIsDoubled) {
    const std::vector<std::pair<QString, QString>> cases{
        {"", "''"},
        {"xray0", "'xray0'"},
        {"a'b", "'a''b'"},
        {QString::fromUtf8("a\u2018b\u2019c\u201Ad\u201Be"),
         QString::fromUtf8("'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'")},
        {"'; Remove-Item C:\\ -Recurse; '", "'''; Remove-Item C:\\ -Recurse; '''"},
        {"\"$(x)\"", "'\"$(x)\"'"}, // nothing expands inside single quotes
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(powerShellSingleQuoted(text), quoted) << text.toStdString();
}

// Names are compared without regard to case but passed on in their own spelling, as "systemroot"
// shows. The whole name has to match: PATH_EXTRA is dropped although it begins like Path.
TEST(XrayEnvironment, OnlyAllowListedNamesInAnyCase) {
    QProcessEnvironment own;
    own.insert("Path", "C:\\bin");
    own.insert("systemroot", "C:\\Windows");
    own.insert("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
    own.insert("ProgramData", "C:\\ProgramData");
    own.insert("ZM_ACCESS_TOKEN", "secret");
    own.insert("PATH_EXTRA", "x");
    own.insert("QT_PLUGIN_PATH", "C:\\planted");
    const QProcessEnvironment child = xrayChildEnvironment(own);
    QStringList names = child.keys();
    // Sorting makes the comparison independent of the order in which the environment lists its
    // names; capitals come before small letters, so "systemroot" is last.
    names.sort();
    EXPECT_EQ(names, QStringList({"APPDATA", "Path", "ProgramData", "systemroot"}));
    EXPECT_EQ(child.value("Path"), "C:\\bin");
    EXPECT_EQ(child.value("systemroot"), "C:\\Windows");
    EXPECT_TRUE(xrayChildEnvironment(QProcessEnvironment()).isEmpty());
}

// The answer has to begin with HTTP/1.0 or HTTP/1.1 in capitals, followed by a three-digit success
// code. "204" may end the text, but "2040" and "20" fail. Leading blanks are not skipped, and a
// long reason phrase does no harm.
TEST(TunnelCheck, StatusLineRule) {
    const std::vector<std::pair<QByteArray, bool>> cases{
        {"HTTP/1.0 200 OK\r\n", true},
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 204", true},
        {"HTTP/1.1 200 " + QByteArray(300, 'x'), true},
        {"HTTP/1.1 2040", false},
        {"HTTP/1.1 20", false},
        {"HTTP/2 204", false},
        {"HTTP/1.2 204 No Content", false},
        {"HTTP/1.1 301 Moved", false},
        {" HTTP/1.1 204", false},
        {"http/1.1 204", false},
        {QByteArray(80, ' ') + "HTTP/1.1 204", false},
        {"", false},
    };
    for (const auto& [answer, accepted] : cases)
        EXPECT_EQ(tunnelCheckAnswerAccepted(answer), accepted) << answer.left(40).toStdString();
}

// Exactly two runs of digits separated by white space are accepted, and a sign is refused even
// when it is a plus. The largest signed 64-bit value, 9223372036854775807, still parses; one more
// gives none instead of wrapping round.
TEST(AdapterStats, ParsesTwoNonNegativeIntegers) {
    const std::vector<std::pair<QString, std::optional<AdapterStats>>> cases{
        {"123 456\r\n", AdapterStats{123, 456}},
        {"  0\t\t9 ", AdapterStats{0, 9}},
        {"9223372036854775807 1", AdapterStats{9223372036854775807, 1}},
        {"1 2 3", std::nullopt},
        {"-1 2", std::nullopt},
        {"+1 2", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"12a 4", std::nullopt},
        {"1.5 2", std::nullopt},
        {"9223372036854775808 1", std::nullopt},
    };
    for (const auto& [output, stats] : cases)
        EXPECT_EQ(parseAdapterStats(output), stats) << output.toStdString();
}

// The two tool paths are computed from paths, which therefore has to be declared before them.
struct ToolRunnerTest : ::testing::Test {
    standin::StandinPlatformPaths paths{"/root"};
    ScriptedProcessRunner runner;
    const QString powershell = windowsPowerShellExe(paths);
    const QString net = windowsSystem32Tool(paths, "net.exe");
};

// The empty argument list lets a scripted answer serve whatever arguments arrive, so the command
// line is checked afterwards through calls(). Each answer is good for one run, and they are used
// in order.
TEST_F(ToolRunnerTest, AdapterStatsRunOnePowerShellCommand) {
    runner.on(powershell, {}, {0, "1000 2000\r\n", {}, false, {}}, 1)
        .on(powershell, {}, {2, {}, {}, false, {}}, 1);
    EXPECT_EQ(await(readWindowsAdapterStats(runner, paths, "xray0")), (AdapterStats{1000, 2000}));
    ASSERT_EQ(runner.calls().size(), 1u);
    // The adapter name stands in single quotes within a script that is passed as one argument. The
    // script's own exit 2 is how a missing adapter is told apart from one with counters.
    EXPECT_EQ(
        runner.calls()[0].arguments,
        QStringList(
            {"-NoProfile", "-NonInteractive", "-Command",
             "$a = Get-NetAdapterStatistics -Name 'xray0' -ErrorAction SilentlyContinue; if ($null -eq $a) "
             "{ exit 2 }; Write-Output ([string]$a.ReceivedBytes + ' ' + [string]$a.SentBytes)"}));
    // The adapter is gone: PowerShell exits with 2.
    EXPECT_EQ(await(readWindowsAdapterStats(runner, paths, "xray0")), std::nullopt);
}

// The first run succeeds but prints three numbers, the second cannot start. Both must come back as
// none, without an exception reaching the caller.
TEST_F(ToolRunnerTest, AdapterStatsFailuresYieldNone) {
    runner.on(powershell, {}, {0, "1 2 3", {}, false, {}}, 1).on(powershell, {}, {0, {}, {}, true, {}}, 1);
    EXPECT_EQ(await(readWindowsAdapterStats(runner, paths, "tun1")), std::nullopt);
    EXPECT_EQ(await(readWindowsAdapterStats(runner, paths, "tun1")), std::nullopt);
}

// The name is checked before a process is started, so a refused one leaves no call behind. Quotes,
// blanks, semicolons, a leading digit, an empty name and 33 characters are refused.
TEST_F(ToolRunnerTest, UnsafeAdapterNamesNeverReachPowerShell) {
    for (const QString& name : {QString("x'y"), QString("x y"), QString("0xray"), QString(""),
                                QString("x\u2019"), QString("a").repeated(33), QString("xray0;calc")})
        EXPECT_EQ(await(readWindowsAdapterStats(runner, paths, name)), std::nullopt) << name.toStdString();
    EXPECT_TRUE(runner.calls().empty());
    // 1 + 4 × 7 + 3 = 32 characters, the longest length accepted; hyphen, underscore and digits
    // are fine after the first letter.
    EXPECT_TRUE(adapterNameAllowed("A" + QString("b-_9").repeated(7) + "xyz")); // 32 characters
}

// The third answer also carries exit code 0, so only its failure to start can make the result
// false.
TEST_F(ToolRunnerTest, AdministratorIsNetSessionExitingWithZero) {
    runner.on(net, {"session"}, {0, {}, {}, false, {}}, 1)
        .on(net, {"session"}, {2, {}, "System error 5", false, {}}, 1)
        .on(net, {"session"}, {0, {}, {}, true, {}}, 1);
    EXPECT_TRUE(await(windowsIsAdministrator(runner, paths)));
    EXPECT_FALSE(await(windowsIsAdministrator(runner, paths)));
    EXPECT_FALSE(await(windowsIsAdministrator(runner, paths))); // net.exe cannot start
    ASSERT_EQ(runner.calls().size(), 3u);
    EXPECT_EQ(runner.calls()[0].arguments, QStringList({"session"}));
}

TEST(XrayBinaries, BothFilesMustExist) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ASSERT_TRUE leaves just this lambda: a failed open marks the test as failed, but the test
    // body carries on. Empty files are enough, as the check does not look at their content.
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_FALSE(windowsXrayBinariesReady(dir.path()));
    touch("xray.exe");
    EXPECT_FALSE(windowsXrayBinariesReady(dir.path()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("wintun.dll")); // a folder is not the driver
    EXPECT_FALSE(windowsXrayBinariesReady(dir.path()));
    ASSERT_TRUE(QDir(dir.path()).rmdir("wintun.dll"));
    touch("wintun.dll");
    EXPECT_TRUE(windowsXrayBinariesReady(dir.path()));
}

// A bare name would leave the choice of program to the search path. It is refused as a caller's
// mistake, with std::invalid_argument, not with the ProcessError of a program that fails to start.
TEST(Processes, ProgramsAreStartedByAbsolutePathOnly) {
    QtProcessRunner runner;
    EXPECT_THROW(await(runner.run("net.exe", {"session"})), std::invalid_argument);
    QtChildLauncher launcher;
    EXPECT_THROW(await(launcher.launch("xray.exe", {}, {})), std::invalid_argument);
}

namespace {

// Tests change list and fail between samples. While fail is set the listing throws and list keeps
// its content, so clearing it brings back the same adapters.
class ListedInterfaces final : public NetworkInfo {
public:
    QList<NetworkInterfaceEntry> list;
    bool fail = false;
    QList<NetworkInterfaceEntry> interfaces() const override {
        if (fail)
            throw std::runtime_error("listing failed");
        return list;
    }
};

} // namespace

// Adapters and the addresses within each are sorted before they are joined, with capitals first,
// so Wi-Fi precedes eth0. An adapter without addresses still appears, as "Wi-Fi=", while xray0 is
// left out altogether.
TEST(NetworkEpoch, SignatureIgnoresOrderAndTunnelAdapters) {
    const QList<NetworkInterfaceEntry> one{
        {"eth0", {"10.0.0.2", "10.0.0.1"}}, {"Wi-Fi", {}}, {"xray0", {"172.19.0.1"}}};
    const QList<NetworkInterfaceEntry> two{{"Wi-Fi", {}}, {"eth0", {"10.0.0.1", "10.0.0.2"}}};
    EXPECT_EQ(physicalInterfaceSignature(one), "Wi-Fi=|eth0=10.0.0.1,10.0.0.2");
    EXPECT_EQ(physicalInterfaceSignature(two), physicalInterfaceSignature(one));

    // Case does not matter, and "xray" counts anywhere in the name, as in my-xray. "tun" does not:
    // tun0 is a tunnel, ztun is not.
    for (const char* name : {"xray0", "Zomel", "wg0", "WG-home", "tun0", "Wintun Userspace Tunnel",
                             "WireGuard", "my-xray", "ZOMELVPN"})
        EXPECT_TRUE(isVirtualInterface(name)) << name;
    for (const char* name : {"eth0", "Wi-Fi", "以太网", "ztun", "vEthernet (WSL)", ""})
        EXPECT_FALSE(isVirtualInterface(QString::fromUtf8(name))) << name;
}

// The first sample gives 1 and an unchanged listing keeps the number. Tunnel adapters coming up do
// not move it; a new address on eth0 makes it 2.
TEST(NetworkEpoch, CountsPhysicalChangesAndFailedListings) {
    ListedInterfaces info;
    info.list = {{"eth0", {"192.168.1.5"}}};
    NetworkEpoch epoch;
    EXPECT_EQ(epoch.sample(info), 1);
    EXPECT_EQ(epoch.sample(info), 1);
    info.list.push_back({"xray0", {"172.19.0.1"}});
    info.list.push_back({"wg-zomel", {"10.8.0.2"}});
    EXPECT_EQ(epoch.sample(info), 1);
    // An address added while a tunnel adapter also changed: one step.
    info.list[0].addresses.push_back("2001:db8::5");
    info.list[1].addresses.push_back("fd00::1");
    EXPECT_EQ(epoch.sample(info), 2);
    // A failed listing counts as a state of its own: entering it gives 3, staying in it keeps 3,
    // and leaving it gives 4 although the adapters are the same as before the failure.
    info.fail = true;
    EXPECT_EQ(epoch.sample(info), 3);
    EXPECT_EQ(epoch.sample(info), 3);
    info.fail = false;
    EXPECT_EQ(epoch.sample(info), 4);
}
