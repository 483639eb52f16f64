#pragma once

#include "runner/embedding/zm_embedding.h"

namespace zm::win32 {

// A console of the program's own for standard output and error, when it is
// started under a debugger without a parent console.
void OpenDebugConsole(const ZmEmbeddingV1* embedding);

} // namespace zm::win32
