#include "core/storage/owner_only.h"

#include "core/storage/save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zm {

bool makeOwnerOnlyFolder(const QString& path) {
    QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!info.exists() && !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool writeOwnerOnlyFile(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile writes to a temporary file first; restrict it before any byte lands.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return writeAndCommit(file, content);
}

std::optional<QByteArray> readStoredDocument(QFile& file) {
    const qint64 size = file.size();
    if (size > kStoredDocumentLimit)
        return std::nullopt;
    // Bounded as well: the file may grow after its size was taken. The first
    // read asks for what the file holds, not for the limit: every read of a
    // small document would otherwise allocate the whole limit.
    QByteArray content = file.read(size + 1);
    if (content.size() > size)
        content += file.read(kStoredDocumentLimit + 1 - content.size());
    if (content.size() > kStoredDocumentLimit)
        return std::nullopt;
    return content;
}

} // namespace zm
