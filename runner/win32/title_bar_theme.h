#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace zm::win32 {

// The user's "AppsUseLightTheme" choice; none when it cannot be read.
std::optional<std::uint32_t> ReadAppsUseLightTheme();

// Dark title bar when apps use the dark theme; unchanged when unreadable.
void ApplyTitleBarTheme(HWND window);

} // namespace zm::win32
