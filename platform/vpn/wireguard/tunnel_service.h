#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_runner.h"

#include <QString>

#include <memory>

namespace zm::vpn {

// The commands around the tunnel service of WireGuard for Windows, each run
// by absolute path with an argument list. Cheap to copy.
class TunnelService {
public:
    static constexpr char kTunnelName[] = "zomel";
    static constexpr char kServiceName[] = "WireGuardTunnel$zomel";
    static constexpr char kFirewallRule[] = "ZomelVPN WireGuard";

    TunnelService(std::shared_ptr<ProcessRunner> runner, const PlatformPaths& paths);

    const QString& wireGuardExe() const { return m_wireGuardExe; }
    const QString& wgExe() const { return m_wgExe; }

    // sc.exe query: exit code 0 means the service exists.
    Task<bool> installed();
    // The state word sc.exe reports ("RUNNING", "STOPPED", ...), "ABSENT"
    // when the query fails without one, "UNKNOWN" when its output has none.
    Task<QString> state();
    Task<ProcessResult> install(QString configPath);
    Task<ProcessResult> remove();
    // Removes the service when it exists; errors and exit codes are ignored.
    Task<void> quietUninstall();
    Task<ProcessResult> dumpLog();
    // wg.exe show zomel dump
    Task<ProcessResult> dump();
    // Renews the outbound rule for wireguard.exe; never fails.
    Task<void> allowFirewall();

private:
    Task<ProcessResult> query();

    // Shared with every copy: work in flight keeps the runner alive.
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_sc;
    QString m_netsh;
    QString m_wireGuardExe;
    QString m_wgExe;
};

// The first "STATE : <code> <WORD>" of the output, else "ABSENT" for a
// failed query and "UNKNOWN" for a successful one.
QString serviceStateWord(const ProcessResult& result);
// The installer refused because the service is already there.
bool installAlreadyExists(const ProcessResult& result);
// The message of a failed install, from its exit code and its output
// (standard output, a line feed, standard error).
QString installFailureMessage(int exitCode, const QString& output);

} // namespace zm::vpn
