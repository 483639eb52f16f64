/*
 * Finds the program's own path and loads the app module, whose embedding table is returned only
 * after its version, size and entries have been checked. Each failure gives an empty path or a
 * null table.
 */
#include "runner/win32/app_module.h"

#include <windows.h>

namespace zm::win32 {

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it complete.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // The buffer doubles from 260 characters; 33280 is the last size tried.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

const ZmEmbeddingV1* LoadEmbedding(const std::wstring& appModulePath) {
    if (appModulePath.empty())
        return nullptr;
    // The search flags demand an absolute path, so a relative one cannot slip
    // through to the current folder.
    const HMODULE module = LoadLibraryExW(
        appModulePath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr)
        return nullptr;
    const auto entry = reinterpret_cast<ZmEmbeddingEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, ZM_EMBEDDING_ENTRY_NAME)));
    const ZmEmbeddingV1* table = entry ? entry() : nullptr;
    // The version is checked before the entries are read, and a larger table is accepted because
    // its first part still has the expected layout.
    if (table == nullptr || table->version != ZM_EMBEDDING_VERSION || table->size < sizeof(ZmEmbeddingV1))
        return nullptr;
    // Callers can use these entries without testing each for null.
    const bool complete = table->monitorDpi && table->createViewController && table->destroyViewController &&
                          table->engine && table->view && table->viewNativeWindow &&
                          table->registrarForPlugin && table->setNextFrameCallback && table->forceRedraw &&
                          table->handleTopLevelMessage && table->reloadSystemFonts &&
                          table->resyncOutputStreams;
    // The module stays loaded for the life of the process.
    return complete ? table : nullptr;
}

} // namespace zm::win32
