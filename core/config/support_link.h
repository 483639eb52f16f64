#pragma once

#include "zm/build_config.h"

#include <QString>

#include <string_view>

namespace zm {

// The support link the support sheet opens; empty hides every support entry.
inline constexpr std::string_view kSupportLink = config::kSupportLink;

// Whether a link has the one accepted shape: "https://t.me/" followed by a
// username of a letter and 4 to 31 letters, digits or underscores.
bool isSupportLink(const QString& link);

// Computed once from kSupportLink.
extern const bool kSupportAvailable;

} // namespace zm
