/*
 * Reads the path's own attributes, without following a link, and tests the reparse-point bit in
 * them.
 */
#include "platform/win32/reparse_point.h"

#include <windows.h>

namespace zm::win32 {

std::optional<bool> isReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace zm::win32
