/*
 * Reads the user's light or dark choice from the registry and, through a function looked up in
 * dwmapi.dll, sets the window's title bar to match.
 */
#include "runner/win32/title_bar_theme.h"

#include "runner/rules/title_bar.h"
#include "runner/win32/system_library.h"

namespace zm::win32 {

std::optional<std::uint32_t> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value and one that is not a DWORD both end here, because RRF_RT_REG_DWORD rejects
    // other types.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void ApplyTitleBarTheme(HWND window) {
    const auto dark = runner::immersiveDarkModeValue(ReadAppsUseLightTheme());
    if (!dark)
        return;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    // Looked up once per process; a null result is kept too.
    static const auto setAttribute = systemFunction<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (setAttribute == nullptr)
        return;
    const BOOL value = *dark ? TRUE : FALSE;
    setAttribute(window, runner::kImmersiveDarkModeAttribute, &value, sizeof(value));
}

} // namespace zm::win32
