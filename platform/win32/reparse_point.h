#pragma once

#include <optional>
#include <string>

namespace zm::win32 {

// True when the path is a reparse point (symbolic link, junction, mount
// point), which a plain link check misses; none when it does not exist or
// cannot be read.
std::optional<bool> isReparsePoint(const std::wstring& path);

} // namespace zm::win32
