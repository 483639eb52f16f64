#pragma once

#include <QByteArray>
#include <QString>

namespace zm {

// Creates the folder (and its parents) and restricts it to its owner (0700).
// Refuses a folder that is a symbolic link.
bool makeOwnerOnlyFolder(const QString& path);

// Writes the file atomically with owner-only permissions (0600).
bool writeOwnerOnlyFile(const QString& path, const QByteArray& content);

} // namespace zm
