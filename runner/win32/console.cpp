/*
 * Opens a console for the process and redirects its output streams there.
 */
#include "runner/win32/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace zm::win32 {

void OpenDebugConsole(const ZmEmbeddingV1* embedding) {
    // Fails when the process already has a console, which then stays as it is.
    if (!AllocConsole())
        return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Comes last, after the redirection; a null table skips it.
    if (embedding)
        embedding->resyncOutputStreams();
}

} // namespace zm::win32
