#include "platform/win32/known_folders.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace zm::win32 {

namespace {

// FOLDERID_ProgramData {62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}
constexpr GUID kFolderProgramData{
    0x62ab5d82, 0xfdc1, 0x4dc3, {0xa9, 0xdd, 0x07, 0x0d, 0x1d, 0x49, 0x5d, 0x97}};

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

std::optional<std::wstring> programDataFolder() {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(kFolderProgramData, 0, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(result) && path)
        folder = std::wstring(path);
    CoTaskMemFree(path);
    return folder;
}

} // namespace zm::win32
