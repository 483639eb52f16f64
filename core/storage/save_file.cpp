#include "core/storage/save_file.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zm {

bool writeAndCommit(QSaveFile& file, const QByteArray& content) {
    // A small document stays in Qt's buffer until the flush, and the commit
    // flushes without looking at the outcome: it would rename an empty file
    // over the old one. So flush and check first.
    if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
#ifdef Q_OS_UNIX
    // Space may be taken only when the data reaches the disk; and without the
    // sync a crash after the rename can leave the new name on no data.
    // (Windows reports a full disk at the write itself, and the commit
    // flushes the file's buffers there.)
    if (::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
#endif
    return file.commit();
}

} // namespace zm
