#pragma once

// Folders as the operating system reports them, never from environment
// variables: the launching process controls those, and the client runs
// elevated.

#include <optional>
#include <string>

namespace zm::win32 {

// GetSystemWindowsDirectoryW, e.g. "C:\Windows".
std::optional<std::wstring> systemWindowsFolder();
// GetSystemDirectoryW, e.g. "C:\Windows\system32".
std::optional<std::wstring> systemFolder();
// SHGetKnownFolderPath(FOLDERID_ProgramData), e.g. "C:\ProgramData".
std::optional<std::wstring> programDataFolder();
// SHGetKnownFolderPath(FOLDERID_ProgramFiles), e.g. "C:\Program Files".
std::optional<std::wstring> programFilesFolder();

} // namespace zm::win32
