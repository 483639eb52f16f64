/*
 * Turns the UTF-16 paths and the arguments into owned UTF-8 strings, then fills a C struct with
 * pointers into them.
 */
#include "runner/win32/project.h"

#include "runner/rules/text.h"

namespace zm::win32 {

namespace {
std::string utf8(const std::u16string& text) {
    return runner::wideToUtf8(text.c_str());
}
} // namespace

Project::Project(const runner::ProjectPaths& paths, std::vector<std::string> arguments)
    : m_paths(paths)
    , m_dataFolder(utf8(paths.dataFolder))
    , m_appModule(utf8(paths.appModule))
    , m_icuDataFile(utf8(paths.icuDataFile))
    , m_assetsFolder(utf8(paths.assetsFolder))
    , m_arguments(std::move(arguments)) {
    // Runs after m_arguments has its final contents; changing that vector later would leave these
    // pointers dangling.
    for (const auto& argument : m_arguments)
        m_argumentPointers.push_back(argument.c_str());
    // The null field is the entry point, so the app's own root view loads.
    m_view = ZmProject{m_dataFolder.c_str(),
                       m_appModule.c_str(),
                       m_icuDataFile.c_str(),
                       m_assetsFolder.c_str(),
                       nullptr,
                       static_cast<int32_t>(m_arguments.size()),
                       m_argumentPointers.data()};
}

} // namespace zm::win32
