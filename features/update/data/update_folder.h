#pragma once

#include <QString>

namespace zm {
class Env;
}

namespace zm::update {

// "updates" in the program's data folder, as an absolute path. Throws Error
// when the data folder is refused or "updates" is a link.
QString updateDirectory(const Env& env);

} // namespace zm::update
