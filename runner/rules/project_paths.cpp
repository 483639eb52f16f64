/*
 * Derives the engine's file paths from the program's folder: C:\zm\a.exe gives C:\zm\data\app.so.
 */
#include "runner/rules/project_paths.h"

namespace zm::runner {

ProjectPaths projectPathsFor(std::u16string_view programPath) {
    const auto separator = programPath.find_last_of(u"\\/");
    // A separator at index 0 has no folder text before it.
    if (separator == std::u16string_view::npos || separator == 0)
        return {};
    std::u16string data(programPath.substr(0, separator));
    data += u"\\data";
    return {data, data + u"\\app.so", data + u"\\icudtl.dat", data + u"\\assets"};
}

} // namespace zm::runner
