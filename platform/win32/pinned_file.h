#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zm::win32 {

// A file held open for reading while others may only read it: until it is
// closed nobody can write, rename or delete the file, but it can still be
// read and started as a program.
class PinnedFile {
public:
    // Opens an existing file; none when it cannot be opened (missing, or
    // open for writing or deleting elsewhere).
    static std::optional<PinnedFile> open(const std::wstring& path);

    PinnedFile(PinnedFile&& other) noexcept;
    PinnedFile& operator=(PinnedFile&& other) noexcept;
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;
    ~PinnedFile();

    // Reads up to `size` bytes at the current position: 0 at the end, none
    // on a read error.
    std::optional<std::size_t> read(void* buffer, std::size_t size);
    void close();

private:
    explicit PinnedFile(void* handle)
        : m_handle(handle) {}
    void* m_handle = nullptr;
};

} // namespace zm::win32
