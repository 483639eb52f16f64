#pragma once

#include <string>
#include <string_view>

namespace zm::win32 {

// UTF-16 held as char16_t by the portable rules and as wchar_t by Win32.
inline std::wstring toWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string fromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// Strict UTF-8 to UTF-16; empty on invalid input.
std::wstring utf8ToWide(std::string_view text);

} // namespace zm::win32
