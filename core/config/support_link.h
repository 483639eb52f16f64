#pragma once

#include "zm/build_config.h"

#include <QString>

#include <string_view>

namespace zm {

// The support link the support sheet opens; empty hides every support entry.
inline constexpr std::string_view kSupportLink = config::kSupportLink;

// Whether a link has the one accepted shape: "https://t.me/" followed by a
// username of a letter and 4 to 31 letters, digits or underscores.
template <typename Char> constexpr bool isSupportLink(std::basic_string_view<Char> link) {
    constexpr std::string_view prefix = "https://t.me/";
    if (link.size() < prefix.size() + 5 || link.size() > prefix.size() + 32)
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (link[i] != static_cast<Char>(prefix[i]))
            return false;
    }
    const auto letter = [](Char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(link[prefix.size()]))
        return false;
    for (std::size_t i = prefix.size() + 1; i < link.size(); ++i) {
        const Char c = link[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

bool isSupportLink(const QString& link);

// Settled when the program is built, not at its start.
inline constexpr bool kSupportAvailable = isSupportLink(kSupportLink);

} // namespace zm
