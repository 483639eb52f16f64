#pragma once

#include <cstdint>
#include <optional>

namespace zm::runner {

// Window attribute DWMWA_USE_IMMERSIVE_DARK_MODE.
inline constexpr std::uint32_t kImmersiveDarkModeAttribute = 20;

// The dark-mode attribute for the stored "AppsUseLightTheme" value: dark when
// apps use the dark theme (0), light otherwise; nothing to change when the
// value could not be read.
inline std::optional<std::uint32_t> immersiveDarkModeValue(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0 ? 1u : 0u;
}

} // namespace zm::runner
