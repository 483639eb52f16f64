/*
 * Checks that the system folder lookups ignore the process environment, and that the reparse point
 * query tells a plain folder from a path it cannot examine. The folder test plants false values in
 * the environment and leaves them there, so the later test runs with them too.
 */
#include "platform/win32/known_folders.h"
#include "platform/win32/reparse_point.h"

#include "tests/platform/win32/win32_check.h"

#include <windows.h>

#include <cwctype>
#include <string>

using namespace zm::win32;

namespace {

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void foldersComeFromTheSystemNotTheEnvironment() {
    // Taken before the environment is changed, as the reference for the comparison further down.
    const auto before = systemWindowsFolder();
    // Expects the form of a drive path such as C:\Windows, with a colon in second place.
    ZM_CHECK(before.has_value() && before->size() >= 3 && (*before)[1] == L':');
    // Whoever starts the program controls its environment.
    SetEnvironmentVariableW(L"SystemRoot", L"D:\\planted");
    SetEnvironmentVariableW(L"windir", L"D:\\planted");
    SetEnvironmentVariableW(L"ProgramData", L"D:\\planted");
    SetEnvironmentVariableW(L"ProgramFiles", L"D:\\planted");
    ZM_CHECK(systemWindowsFolder() == before);
    const auto system = systemFolder();
    // Both sides are lower-cased because the spelling of the last folder may vary.
    ZM_CHECK(system.has_value() && before && lower(*system) == lower(*before) + L"\\system32");
    const auto programData = programDataFolder();
    ZM_CHECK(programData.has_value() && programData->size() >= 3 && (*programData)[1] == L':');
    const auto programFiles = programFilesFolder();
    ZM_CHECK(programFiles.has_value() && programFiles->size() >= 3 && (*programFiles)[1] == L':' &&
             lower(*programFiles) != L"d:\\planted");
}

void reparsePointsAreToldApart() {
    const auto system = systemFolder();
    if (!ZM_CHECK(system.has_value()))
        return;
    // The result is an optional, and comparing it with false holds only when it contains false. An
    // empty result, meaning the query failed, would not pass as "no reparse point".
    ZM_CHECK(isReparsePoint(*system) == false);
    // A path that does not exist gives no answer at all, so callers must treat empty as a case of
    // its own.
    ZM_CHECK(!isReparsePoint(*system + L"\\no-such-file.zm").has_value());
}

} // namespace

int wmain() {
    foldersComeFromTheSystemNotTheEnvironment();
    reparsePointsAreToldApart();
    return zm::test::finish("known folders");
}
