/*
 * Asks Windows for folder paths and returns each as a wide string, or none when the query fails.
 * queryFolder serves the calls that fill a caller's buffer; knownFolder serves the shell call that
 * allocates the string itself.
 */
#include "platform/win32/known_folders.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace zm::win32 {

namespace {

// FOLDERID_ProgramData {62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}
constexpr GUID kFolderProgramData{
    0x62ab5d82, 0xfdc1, 0x4dc3, {0xa9, 0xdd, 0x07, 0x0d, 0x1d, 0x49, 0x5d, 0x97}};
// FOLDERID_ProgramFiles {905E63B6-C1BF-494E-B29C-65B732D3D21A}
constexpr GUID kFolderProgramFiles{
    0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};

// Calls a GetSystem...DirectoryW-style function, growing the buffer when the
// first guess is too small.
template <typename Query> std::optional<std::wstring> queryFolder(Query query) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int round = 0; round < 2; ++round) {
        const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        // A too small buffer makes the call return the needed size with the terminator, success
        // the length without it. With 261 characters offered and 300 needed, the buffer grows to
        // 301 and the second round returns 299.
        buffer.resize(length + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> systemWindowsFolder() {
    return queryFolder(&GetSystemWindowsDirectoryW);
}

std::optional<std::wstring> systemFolder() {
    return queryFolder(&GetSystemDirectoryW);
}

static std::optional<std::wstring> knownFolder(const GUID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(result) && path)
        folder = std::wstring(path);
    // The shell's string must be released on failure too; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::wstring> programDataFolder() {
    return knownFolder(kFolderProgramData);
}

std::optional<std::wstring> programFilesFolder() {
    return knownFolder(kFolderProgramFiles);
}

} // namespace zm::win32
