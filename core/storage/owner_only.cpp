#include "core/storage/owner_only.h"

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
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}

std::optional<QByteArray> readStoredDocument(QFile& file) {
    if (file.size() > kStoredDocumentLimit)
        return std::nullopt;
    // Bounded as well: the file may grow after its size was taken.
    QByteArray content = file.read(kStoredDocumentLimit + 1);
    if (content.size() > kStoredDocumentLimit)
        return std::nullopt;
    return content;
}

} // namespace zm
