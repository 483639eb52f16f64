/*
 * Wraps a Win32 file handle whose share mode keeps writers out while it is open. A null m_handle
 * means closed: moving and closing both leave null behind, so a handle is closed once, and read
 * then returns none.
 */
#include "platform/win32/pinned_file.h"

#include <windows.h>

#include <utility>

namespace zm::win32 {

std::optional<PinnedFile> PinnedFile::open(const std::wstring& path) {
    // Sharing read only: later opens for writing or deleting fail.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return PinnedFile(handle);
}

PinnedFile::PinnedFile(PinnedFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

PinnedFile& PinnedFile::operator=(PinnedFile&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

PinnedFile::~PinnedFile() {
    close();
}

std::optional<std::size_t> PinnedFile::read(void* buffer, std::size_t size) {
    if (!m_handle)
        return std::nullopt;
    DWORD got = 0;
    // One call reads at most 1 MiB, so a 3 MiB request needs at least three calls.
    const DWORD want = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
    if (!ReadFile(static_cast<HANDLE>(m_handle), buffer, want, &got, nullptr))
        return std::nullopt;
    return static_cast<std::size_t>(got);
}

void PinnedFile::close() {
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(std::exchange(m_handle, nullptr)));
}

} // namespace zm::win32
