#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zm::runner {

// Longest text converted, in UTF-16 units; the rest is not read.
inline constexpr std::size_t kMaxWideLength = 32767;

// Strict UTF-16 to UTF-8: an unpaired surrogate anywhere fails the whole text,
// which then converts to the empty text, as does an empty input.
std::string utf16ToUtf8(const std::uint16_t* units, std::size_t count);

// A zero-terminated UTF-16 text (wchar_t on Windows, char16_t elsewhere);
// none gives the empty text.
template <class Unit> std::string wideToUtf8(const Unit* text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    if (text == nullptr)
        return {};
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < kMaxWideLength && text[i] != 0; ++i)
        units.push_back(static_cast<std::uint16_t>(text[i]));
    return utf16ToUtf8(units.data(), units.size());
}

// The entry-point arguments of a split command line: every argument after the
// program path, converted in order. No split array gives no arguments.
template <class Unit> std::vector<std::string> argumentsAfterProgram(const Unit* const* argv, int argc) {
    std::vector<std::string> arguments;
    if (argv == nullptr)
        return arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(wideToUtf8(argv[i]));
    return arguments;
}

} // namespace zm::runner
