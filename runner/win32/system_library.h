#pragma once

#include <windows.h>

namespace zm::win32 {

// A function of a Windows library taken from System32 only, never from the
// program's folder or the current one; none when it is not there.
template <class Function> Function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr)
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace zm::win32
