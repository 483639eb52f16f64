#pragma once

// Stand-ins of the tools around the WireGuard tunnel service. They share two
// records in the state folder, so that what one tool does the others see:
//
//   records/tunnel.json  the tunnel service of sc.exe, wireguard.exe and wg.exe
//     "installed"          bool, kept by /installtunnelservice and /uninstalltunnelservice
//     "states"             the state words sc.exe reports after an install, one
//                          per query, the last one repeating (default ["RUNNING"])
//     "handshakeAfter"     dumps without a handshake before one shows (default 0)
//     "rxPerDump", "txPerDump"  counter growth per dump (default 4096, 1024)
//     "log"                the text of /dumplog
//   records/acl.json     owners and access rules of files and folders, kept
//                        by icacls.exe and read back through powershell.exe
//     "paths": {absolute path: {"owner": sid, "explicit": [sid], "inherited": [sid]}}
//     a path not listed has the owner Administrators and inherits the rules of
//     a folder below ProgramData (SYSTEM, Administrators, CREATOR OWNER, Users).
//
// A scripted answer that matches a call wins over all of this, so tests can
// still make any of these tools fail.

#include "core/json/json.h"
#include "tools/standin-tools/standin_tool_state.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace zm::standin {

inline constexpr char kTunnelRecord[] = "tunnel";
inline constexpr char kAclRecord[] = "acl";

// Each prints its output and returns the exit code.
int scTool(const QStringList& arguments, const StandinToolState& state);
int wireGuardTool(const QStringList& arguments, const StandinToolState& state);
int wgTool(const QStringList& arguments, const StandinToolState& state);
int icaclsTool(const QStringList& arguments, const StandinToolState& state);
// The access-rule readback; nullopt when the command is not that readback.
std::optional<int> powerShellAclTool(const QStringList& arguments, const StandinToolState& state);

// The key of a path in the access-control record.
inline QString aclKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace zm::standin
