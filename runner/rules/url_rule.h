#pragma once

#include <string_view>

namespace zm::runner {

// The URL launcher opens https links with a host, and nothing that carries
// blanks or control characters the shell might read differently.
bool isLaunchableUrl(std::string_view url);

} // namespace zm::runner
