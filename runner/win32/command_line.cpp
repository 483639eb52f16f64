/*
 * Reads the process's command line as UTF-8, leaving conversion to the runner's text rules.
 */
#include "runner/win32/command_line.h"

#include "runner/rules/text.h"

#include <windows.h>

#include <shellapi.h>

namespace zm::win32 {

std::string WideToUtf8(const wchar_t* text) {
    return runner::wideToUtf8(text);
}

std::vector<std::string> CommandLineArgumentsUtf8() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        return {};
    auto arguments = runner::argumentsAfterProgram(argv, count);
    // Windows returns the array and its strings as one block, freed once the arguments are copied.
    LocalFree(argv);
    return arguments;
}

} // namespace zm::win32
