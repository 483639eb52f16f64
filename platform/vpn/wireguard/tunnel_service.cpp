/*
 * Builds the argument lists for sc.exe, netsh.exe, wireguard.exe and wg.exe, and hands them to the
 * shared runner. Most methods return the raw process result and leave the exit code to the caller;
 * quietUninstall and allowFirewall log exceptions and go on. The free functions at the end turn
 * process output into a state word, a yes or no, or a message for the user.
 */
#include "platform/vpn/wireguard/tunnel_service.h"

#include "platform/vpn/contract/redact_tunnel_text.h"
#include "platform/vpn/contract/vpn_log.h"

#include <QRegularExpression>

namespace zm::vpn {

namespace {

QString combined(const ProcessResult& result) {
    // The line feed keeps the last word of one stream from running into the first word of the
    // other.
    return result.standardOutput + QLatin1Char('\n') + result.standardError;
}

} // namespace

TunnelService::TunnelService(std::shared_ptr<ProcessRunner> runner, const PlatformPaths& paths)
    : m_runner(std::move(runner))
    , m_sc(windowsSystem32Tool(paths, QStringLiteral("sc.exe")))
    , m_netsh(windowsSystem32Tool(paths, QStringLiteral("netsh.exe")))
    , m_wireGuardExe(nativePath(paths.wireGuardFolder(), QStringLiteral("wireguard.exe")))
    , m_wgExe(nativePath(paths.wireGuardFolder(), QStringLiteral("wg.exe"))) {}

Task<ProcessResult> TunnelService::query() {
    const QStringList arguments{QStringLiteral("query"), QLatin1String(kServiceName)};
    co_return co_await m_runner->run(m_sc, arguments);
}

Task<bool> TunnelService::installed() {
    const ProcessResult result = co_await query();
    co_return result.exitCode == 0;
}

Task<QString> TunnelService::state() {
    const ProcessResult result = co_await query();
    co_return serviceStateWord(result);
}

Task<ProcessResult> TunnelService::install(QString configPath) {
    const QStringList arguments{QStringLiteral("/installtunnelservice"), configPath};
    co_return co_await m_runner->run(m_wireGuardExe, arguments);
}

Task<ProcessResult> TunnelService::remove() {
    const QStringList arguments{QStringLiteral("/uninstalltunnelservice"), QLatin1String(kTunnelName)};
    co_return co_await m_runner->run(m_wireGuardExe, arguments);
}

Task<void> TunnelService::quietUninstall() {
    // A copy: the owner may be gone when the first command ends.
    TunnelService self = *this;
    try {
        // The exit code of remove() is dropped, so a refused removal ends here like a successful
        // one; callers that need the service gone must query again.
        if (co_await self.installed())
            co_await self.remove();
    } catch (...) {
        // A service that cannot be removed shows up in the next step.
        logSwallowed(lcWireGuard(), "quiet uninstall", std::current_exception());
    }
}

Task<ProcessResult> TunnelService::dumpLog() {
    const QStringList arguments{QStringLiteral("/dumplog")};
    co_return co_await m_runner->run(m_wireGuardExe, arguments);
}

Task<ProcessResult> TunnelService::dump() {
    const QStringList arguments{QStringLiteral("show"), QLatin1String(kTunnelName), QStringLiteral("dump")};
    co_return co_await m_runner->run(m_wgExe, arguments);
}

Task<void> TunnelService::allowFirewall() {
    // Everything both commands need is copied or built before the first wait, so no member is read
    // after it.
    const std::shared_ptr<ProcessRunner> runner = m_runner;
    const QString netsh = m_netsh;
    const QString rule = QStringLiteral("name=") + QLatin1String(kFirewallRule);
    const QStringList remove{QStringLiteral("advfirewall"), QStringLiteral("firewall"),
                             QStringLiteral("delete"), QStringLiteral("rule"), rule};
    const QStringList add{QStringLiteral("advfirewall"),
                          QStringLiteral("firewall"),
                          QStringLiteral("add"),
                          QStringLiteral("rule"),
                          rule,
                          QStringLiteral("dir=out"),
                          QStringLiteral("action=allow"),
                          QStringLiteral("program=") + m_wireGuardExe,
                          QStringLiteral("enable=yes"),
                          QStringLiteral("profile=any"),
                          QStringLiteral("protocol=UDP")};
    // The rule only helps where a firewall blocks wireguard.exe; its absence
    // never stops an attempt.
    try {
        // Deleting by name comes first because netsh adds a second rule under a name that already
        // exists; without it each connect would leave one more. When there is no such rule the
        // command only exits non-zero, which is not looked at.
        co_await runner->run(netsh, remove);
    } catch (...) {
        logSwallowed(lcWireGuard(), "firewall rule removal", std::current_exception());
    }
    // A separate try block, so the rule is still added when the removal threw.
    try {
        co_await runner->run(netsh, add);
    } catch (...) {
        logSwallowed(lcWireGuard(), "firewall rule", std::current_exception());
    }
}

QString serviceStateWord(const ProcessResult& result) {
    // "STATE : 4 RUNNING" gives "RUNNING"; the underscore in the class keeps words such as
    // "STOP_PENDING" whole.
    static const QRegularExpression state(QStringLiteral(R"(STATE\s+:\s+\d+\s+([A-Z_]+))"));
    const QRegularExpressionMatch match = state.match(combined(result));
    // A word that was found wins over the exit code, which only decides between the two fallbacks.
    if (match.hasMatch())
        return match.captured(1);
    return result.exitCode != 0 ? QStringLiteral("ABSENT") : QStringLiteral("UNKNOWN");
}

bool installAlreadyExists(const ProcessResult& result) {
    const QString lower = combined(result).toLower();
    return lower.contains(QLatin1String("already exists")) ||
           lower.contains(QLatin1String("already installed"));
}

// Cases are tried in order, so output that names both a denied access and an adapter gets the
// advice about administrator rights. The opening text leaves its bracket open after the exit code,
// and each branch closes it. Output is matched in English and in Chinese.
QString installFailureMessage(int exitCode, const QString& output) {
    const QString lower = output.toLower();
    const QString start = QStringLiteral("无法启动 WireGuard 隧道服务（退出码 ") + QString::number(exitCode);
    if (lower.contains(QLatin1String("access is denied")) || output.contains(QStringLiteral("拒绝访问")))
        return start + QStringLiteral("）：没有管理员权限。请右键ZomelVPN，选择「以管理员身份运行」");
    if (lower.contains(QLatin1String("wintun")) || lower.contains(QLatin1String("adapter")) ||
        output.contains(QStringLiteral("网卡")))
        return start +
               QStringLiteral("）：系统拒绝创建网卡。请把 WireGuard 加入杀毒软件和防火墙白名单后重试");
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    // Redaction runs on the full text, before blanks are folded and the text is cut to 120
    // characters; a cut made first could leave half a secret that the redaction no longer
    // recognises.
    const QString detail = redactTunnelText(output).replace(blanks, QStringLiteral(" ")).trimmed();
    QString message =
        start + QStringLiteral("）。请确认以管理员身份运行，并把 WireGuard 加入杀毒软件和防火墙白名单。");
    if (!detail.isEmpty())
        message += QLatin1Char(' ') + detail.left(120);
    return message.trimmed();
}

} // namespace zm::vpn
