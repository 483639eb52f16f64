/*
 * Stores each secret as one file in an owner-only folder, named after its key; failures are thrown
 * as errors, so a missing entry stays distinct from an unreadable one.
 */
#include "core/storage/file_secure_store.h"

#include "core/storage/owner_only.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace zm {

FileSecureStore::FileSecureStore(QString folder)
    : m_folder(std::move(folder)) {}

QString FileSecureStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZomelVPN/secure");
}

// Hex keeps separators and other special characters out of the file name, and keys differing only
// in case stay apart where file names ignore case: "a" gives 61.entry, "A" gives 41.entry.
QString FileSecureStore::pathFor(const QString& key) const {
    return m_folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex()) + QStringLiteral(".entry");
}

void FileSecureStore::ensureFolder() const {
    if (!makeOwnerOnlyFolder(m_folder))
        throw StorageError("secure store folder unavailable");
}

Task<std::optional<QString>> FileSecureStore::read(QString key) {
    QFile file(pathFor(key));
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError("secure store read failed");
    // The file exists here, so no content means damage, not absence.
    const std::optional<QByteArray> content = readStoredDocument(file);
    if (!content)
        throw DamagedEntryError();
    co_return QString::fromUtf8(*content);
}

Task<void> FileSecureStore::write(QString key, QString value) {
    ensureFolder();
    if (!writeOwnerOnlyFile(pathFor(key), value.toUtf8()))
        throw StorageError("secure store write failed");
    co_return;
}

Task<void> FileSecureStore::remove(QString key) {
    QFile file(pathFor(key));
    // Removing a key that has no file succeeds.
    if (file.exists() && !file.remove())
        throw StorageError("secure store delete failed");
    co_return;
}

} // namespace zm
