#pragma once

#include <QString>

#include <optional>

namespace zm::vpn {

// Where the Windows programs and folders the engines use are. On Windows the
// folders come from the operating system, never from environment variables
// (the client runs elevated, and whoever starts it controls its
// environment); on Linux from an injected stand-in root.
class PlatformPaths {
public:
    virtual ~PlatformPaths() = default;

    // The Windows folder, such as "C:\Windows".
    virtual QString windowsFolder() const = 0;
    // The System32 folder.
    virtual QString systemFolder() const = 0;
    // The program-data folder, such as "C:\ProgramData".
    virtual QString programDataFolder() const = 0;
    // The folder of the running program (xray.exe and wintun.dll beside it).
    virtual QString programFolder() const = 0;
    // The WireGuard for Windows folder, such as "C:\Program Files\WireGuard".
    virtual QString wireGuardFolder() const = 0;
};

// `folder` followed by `relative` (segments separated by "/"), with this
// platform's separators.
QString nativePath(const QString& folder, const QString& relative);

// A System32 tool by name: "sc.exe", "net.exe", "netsh.exe", "icacls.exe".
QString windowsSystem32Tool(const PlatformPaths& paths, const QString& name);
// Windows PowerShell under System32.
QString windowsPowerShellExe(const PlatformPaths& paths);

// The Windows folder as given, when it is a drive path without "..",
// without a trailing backslash; "C:\Windows" otherwise.
QString sanitizeWindowsFolder(const std::optional<QString>& value);

} // namespace zm::vpn
