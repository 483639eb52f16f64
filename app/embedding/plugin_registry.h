#pragma once

#include <cstdint>
#include <string_view>

namespace zm::embedding {

// Service tables the host's native plug-ins published through their
// registrars (names and tables: runner/embedding/zm_plugin_services.h). They
// stay valid for the life of the process. None when the host registered no
// such plug-in (Linux, tests) or it speaks another version.
const void* publishedPluginService(std::string_view pluginName, std::uint32_t version);

template <class Service> const Service* pluginService(std::string_view pluginName, std::uint32_t version) {
    return static_cast<const Service*>(publishedPluginService(pluginName, version));
}

void publishPluginService(std::string_view pluginName, std::uint32_t version, const void* service);

} // namespace zm::embedding
