#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace zm {

// Creates the folder (and its parents) and restricts it to its owner (0700).
// Refuses a folder that is a symbolic link.
bool makeOwnerOnlyFolder(const QString& path);

// Writes the file atomically with owner-only permissions (0600). False when
// anything fails, the disk being full included; the old file then stays.
bool writeOwnerOnlyFile(const QString& path, const QByteArray& content);

// No document the program stores comes near this size; a larger file is
// damaged, and reading it whole would stall the start.
inline constexpr qint64 kStoredDocumentLimit = 1 << 20;

// The content of an open file, or none when it is larger than
// kStoredDocumentLimit (judged from its size before anything is read).
std::optional<QByteArray> readStoredDocument(QFile& file);

} // namespace zm
