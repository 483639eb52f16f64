/*
 * Converts UTF-8 to UTF-16 in two passes, first measuring and then filling the string.
 */
#include "runner/win32/wide_text.h"

#include <windows.h>

namespace zm::win32 {

std::wstring utf8ToWide(std::string_view text) {
    // The API takes the length as an int, so a text above 0x7FFFFFFF bytes is refused before the
    // cast.
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) != length)
        return {};
    return wide;
}

} // namespace zm::win32
