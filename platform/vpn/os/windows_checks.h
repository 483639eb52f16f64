#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_runner.h"

#include <QString>

namespace zm::vpn {

// True exactly when System32 "net.exe session" exits with 0, which it does
// only with administrator rights. A tool that cannot be started answers false.
Task<bool> windowsIsAdministrator(ProcessRunner& runner, const PlatformPaths& paths);

// True when both xray.exe and wintun.dll are files in `folder`.
bool windowsXrayBinariesReady(const QString& folder);

// The folder of the running program's executable, with links resolved.
QString defaultXrayDirectory();

// True when the path is a symbolic link or, on Windows, any reparse point
// (junctions and mount points included).
bool isLinkOrReparsePoint(const QString& path);

} // namespace zm::vpn
