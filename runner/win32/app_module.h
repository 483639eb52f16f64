#pragma once

#include "runner/embedding/zm_embedding.h"

#include <string>

namespace zm::win32 {

// The program's own path, from its module; empty when Windows cannot say.
std::wstring ProgramPath();

// Loads the app module by its absolute path, resolving what it needs from its
// own folder and the system folders only, and returns its embedding table;
// none when it is missing, not absolute, or speaks another version.
const ZmEmbeddingV1* LoadEmbedding(const std::wstring& appModulePath);

} // namespace zm::win32
