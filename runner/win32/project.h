#pragma once

#include "runner/embedding/zm_embedding.h"
#include "runner/rules/project_paths.h"

#include <string>
#include <vector>

namespace zm::win32 {

// The engine project: the "data" folder's files as UTF-8 and the entry-point
// arguments, kept alive for the C view handed to the engine.
class Project {
public:
    Project(const runner::ProjectPaths& paths, std::vector<std::string> arguments);
    Project(const Project& other)
        : Project(other.m_paths, other.m_arguments) {}
    Project& operator=(const Project&) = delete;

    const ZmProject& view() const { return m_view; }

private:
    runner::ProjectPaths m_paths;
    std::string m_dataFolder;
    std::string m_appModule;
    std::string m_icuDataFile;
    std::string m_assetsFolder;
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_argumentPointers;
    ZmProject m_view{};
};

} // namespace zm::win32
