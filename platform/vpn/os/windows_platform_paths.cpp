/*
 * Gathers the folder paths once, at construction, taking each from Windows and falling back to a
 * conventional location when the answer is missing or unusable.
 */
#include "platform/vpn/os/windows_platform_paths.h"

#include "platform/vpn/os/windows_checks.h"
#include "platform/win32/known_folders.h"

namespace zm::vpn {

namespace {

std::optional<QString> text(const std::optional<std::wstring>& value) {
    if (!value)
        return std::nullopt;
    return QString::fromStdWString(*value);
}

} // namespace

WindowsPlatformPaths::WindowsPlatformPaths()
    : m_windows(sanitizeWindowsFolder(text(win32::systemWindowsFolder())))
    , m_program(defaultXrayDirectory()) {
    // Needs m_windows to be set already, since the fallback is built from it.
    const auto system = text(win32::systemFolder());
    // The System32 folder passes the same shape check, else it is taken
    // below the Windows folder.
    m_system = system && sanitizeWindowsFolder(system) == *system
                   ? *system
                   : nativePath(m_windows, QStringLiteral("System32"));
    const auto programData = text(win32::programDataFolder());
    // An empty answer counts as a missing one; paths built on it would otherwise lose their root.
    m_programData = programData && !programData->isEmpty() ? *programData : QStringLiteral("C:\\ProgramData");
    const auto programFiles = text(win32::programFilesFolder());
    m_wireGuard = nativePath(programFiles && !programFiles->isEmpty() ? *programFiles
                                                                      : QStringLiteral("C:\\Program Files"),
                             QStringLiteral("WireGuard"));
}

} // namespace zm::vpn
