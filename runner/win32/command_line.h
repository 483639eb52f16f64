#pragma once

#include <string>
#include <vector>

namespace zm::win32 {

// UTF-16 to UTF-8 by the program's strict rule; none or invalid: empty.
std::string WideToUtf8(const wchar_t* text);

// The process's arguments after the program path, as UTF-8.
std::vector<std::string> CommandLineArgumentsUtf8();

} // namespace zm::win32
