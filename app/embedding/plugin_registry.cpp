/*
 * Keeps one process-wide table from a plug-in's name to the version and service pointer it
 * published; a lookup succeeds only for that exact version, and publishing a name again replaces
 * its entry.
 */
#include "app/embedding/plugin_registry.h"

#include <functional>
#include <map>
#include <string>

namespace zm::embedding {

namespace {
struct Published {
    std::uint32_t version;
    const void* service;
};

// The transparent comparator lets find take a string_view without building a string.
std::map<std::string, Published, std::less<>>& registry() {
    static std::map<std::string, Published, std::less<>> published;
    return published;
}
} // namespace

const void* publishedPluginService(std::string_view pluginName, std::uint32_t version) {
    const auto found = registry().find(pluginName);
    if (found == registry().end() || found->second.version != version)
        return nullptr;
    return found->second.service;
}

void publishPluginService(std::string_view pluginName, std::uint32_t version, const void* service) {
    registry().insert_or_assign(std::string(pluginName), Published{version, service});
}

} // namespace zm::embedding
