/*
 * Tests that a PinnedFile can be read, and by others too, while writing, deleting and renaming it
 * are refused until it is closed. A second test shows that a pinned program can still be started,
 * using a copy of this test program as the child. Both work on files in the temporary folder and
 * must close the pin before they can delete them.
 */
#include "platform/win32/pinned_file.h"

#include "tests/platform/win32/win32_check.h"

#include <windows.h>

#include <string>

using namespace zm::win32;

namespace {

std::wstring tempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the folder with a trailing backslash, so the name can be appended
    // directly.
    return std::wstring(folder) + name;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces a file left by an earlier run. The share mode of 0 keeps everyone
    // else out, so the handle must be closed before the file can be pinned.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A write can succeed with fewer bytes than asked for, hence the second condition.
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

void othersCanReadButNotChangeAPinnedFile() {
    const std::wstring path = tempPath(L"zm-pinned.bin");
    const std::wstring moved = tempPath(L"zm-pinned-moved.bin");
    if (!ZM_CHECK(writeFile(path, "installer bytes")))
        return;
    auto pinned = PinnedFile::open(path);
    if (!ZM_CHECK(pinned.has_value()))
        return;

    // This open offers to share everything, so what stands in its way is the pin's own share mode
    // and not a demand made here.
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ZM_CHECK(writer == INVALID_HANDLE_VALUE);
    ZM_CHECK(!DeleteFileW(path.c_str()));
    ZM_CHECK(!MoveFileW(path.c_str(), moved.c_str()));
    // Sharing only reading would fail if an existing handle had write or delete access, so success
    // also shows that the pin holds neither.
    const HANDLE reader =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ZM_CHECK(reader != INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);

    std::string content;
    // Smaller than the content on purpose: the 15 bytes need at least four reads, which shows that
    // reading continues where it stopped.
    char buffer[4];
    // An empty result means a failed read and ends the loop like the end of the file does. The
    // comparison afterwards catches content that was cut short.
    while (auto got = pinned->read(buffer, sizeof buffer)) {
        if (*got == 0)
            break;
        content.append(buffer, *got);
    }
    ZM_CHECK(content == "installer bytes");

    pinned->close();
    // The same call failed while the file was pinned, so closing is what lifts the block.
    ZM_CHECK(DeleteFileW(path.c_str()));
    ZM_CHECK(!PinnedFile::open(path).has_value());
}

void aPinnedProgramStillStarts() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring copy = tempPath(L"zm-pinned-program.exe");
    if (!ZM_CHECK(CopyFileW(self, copy.c_str(), FALSE)))
        return;
    auto pinned = PinnedFile::open(copy);
    ZM_CHECK(pinned.has_value());
    std::wstring command = L"\"" + copy + L"\" --child";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (ZM_CHECK(CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process))) {
        WaitForSingleObject(process.hProcess, 30000);
        // Starts at a value other than 7, so a failed query cannot look like success.
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        ZM_CHECK(code == 7);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Closed before the deletion below, which the pin would refuse.
    if (pinned)
        pinned->close();
    DeleteFileW(copy.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Returns before the tests run, so the copy does not start another copy. The parent looks for
    // this exit code to know that its child really ran.
    if (argc > 1 && std::wstring(argv[1]) == L"--child")
        return 7;
    othersCanReadButNotChangeAPinnedFile();
    aPinnedProgramStillStarts();
    return zm::test::finish("pinned file");
}
