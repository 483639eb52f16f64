/*
 * Declares the call that publishes the share service table.
 */
#pragma once

#include "runner/embedding/zm_embedding.h"

namespace zm::plugins {

void registerSharePlugin(ZmPluginRegistrar* registrar);

} // namespace zm::plugins
