/*
 * Reads the byte counters of one Windows network adapter by running a short PowerShell command and
 * parsing the two numbers it prints. The name is checked before it is quoted into the command, and
 * the exit code before the output is parsed. A refused name, a failed run and odd output all end
 * as an empty optional, so callers handle a single kind of failure.
 */
#include "platform/vpn/os/adapter_stats.h"

#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/os/powershell_quote.h"
#include "platform/vpn/xray_config/xray_config_check.h"

#include <QRegularExpression>

namespace zm::vpn {

bool adapterNameAllowed(const QString& name) {
    return safeInterfaceName(name);
}

std::optional<AdapterStats> parseAdapterStats(const QString& output) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern("[0-9]+"));
    const QStringList parts = output.trimmed().split(whitespace, Qt::SkipEmptyParts);
    // Digits only: toLongLong alone would also take "+5" or "-5". "10 20" passes, "10" and "10 20
    // 30" do not.
    if (parts.size() != 2 || !decimal.match(parts[0]).hasMatch() || !decimal.match(parts[1]).hasMatch())
        return std::nullopt;
    bool rxOk = false;
    bool txOk = false;
    AdapterStats stats{parts[0].toLongLong(&rxOk), parts[1].toLongLong(&txOk)};
    // A number above 9223372036854775807 passes the pattern but does not fit qint64; only these
    // flags show it.
    if (!rxOk || !txOk)
        return std::nullopt;
    return stats;
}

Task<std::optional<AdapterStats>> readWindowsAdapterStats(ProcessRunner& runner, const PlatformPaths& paths,
                                                          QString name) {
    if (!adapterNameAllowed(name))
        co_return std::nullopt;
    // SilentlyContinue leaves $a null for a missing adapter, which the script turns into exit code
    // 2.
    const QString command =
        QStringLiteral("$a = Get-NetAdapterStatistics -Name ") + powerShellSingleQuoted(name) +
        QStringLiteral(" -ErrorAction SilentlyContinue; if ($null -eq $a) { exit 2 }; "
                       "Write-Output ([string]$a.ReceivedBytes + ' ' + [string]$a.SentBytes)");
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                QStringLiteral("-Command"), command};
    std::optional<ProcessResult> result;
    try {
        result = co_await runner.run(windowsPowerShellExe(paths), arguments);
    } catch (...) {
        logSwallowed(lcTools(), "adapter statistics", std::current_exception());
    }
    if (!result || result->exitCode != 0)
        co_return std::nullopt;
    co_return parseAdapterStats(result->standardOutput);
}

} // namespace zm::vpn
