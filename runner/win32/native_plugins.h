#pragma once

#include "runner/embedding/zm_embedding.h"

namespace zm::win32 {

// Registers the four native plug-ins with the engine, in a fixed order:
// secure storage, local authentication, URL launcher, share.
void RegisterNativePlugins(const ZmEmbeddingV1& embedding, ZmEngine* engine);

} // namespace zm::win32
