#pragma once

#include <QByteArray>

class QSaveFile;

namespace zm {

// Writes `content` into `file` (open for writing, nothing written yet) and
// commits it. The bytes are flushed and synced to the disk before the file
// takes the place of the old one: a full disk fails here instead of putting
// an empty or cut file in its place. On false the old file is as it was and
// the temporary file is gone.
bool writeAndCommit(QSaveFile& file, const QByteArray& content);

} // namespace zm
