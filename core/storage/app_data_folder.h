#pragma once

#include <QString>

#include <optional>

namespace zm {

class Env;

// Whether the path is a symbolic link (or, on Windows, a junction).
bool isLinkPath(const QString& path);

// The program's data folder: "ZomelVPN" under LOCALAPPDATA, or under the
// system temporary folder when that is unset or empty. Created owner-only
// when missing; none when it is a link or cannot be made.
std::optional<QString> appDataFolder(const Env& env);

} // namespace zm
