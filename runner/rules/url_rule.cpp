/*
 * Decides whether a URL may be launched by checking its scheme, the first character after it and
 * then every byte.
 */
#include "runner/rules/url_rule.h"

#include <algorithm>
#include <cctype>

namespace zm::runner {

bool isLaunchableUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    // tolower needs the unsigned cast, as a negative char is undefined there.
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    if (std::string_view("/?#").find(url[scheme.size()]) != std::string_view::npos)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

} // namespace zm::runner
