#pragma once

#include <string>
#include <string_view>

namespace zm::runner {

// Files of the engine project, all absolute, inside the "data" folder beside
// the program. Every path is built from the program's own module path: an
// elevated program must never resolve its app module against the current
// folder.
struct ProjectPaths {
    std::u16string dataFolder;
    std::u16string appModule;
    std::u16string icuDataFile;
    std::u16string assetsFolder;
};

// Empty paths when the program path has no folder (it is then not absolute).
ProjectPaths projectPathsFor(std::u16string_view programPath);

} // namespace zm::runner
