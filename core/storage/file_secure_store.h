#pragma once

#include "core/storage/secure_store.h"

namespace zm {

// The Linux side of the secure store: one owner-only (0600) file per entry in
// an owner-only (0700) folder, each written atomically. File names are the
// hexadecimal UTF-8 bytes of the key, so no key can name another path. An
// entry above kStoredDocumentLimit is damaged: its read throws DamagedEntryError.
class FileSecureStore final : public SecureStore {
public:
    explicit FileSecureStore(QString folder);

    // The default folder: "ZomelVPN/secure" under the user's data folder.
    static QString defaultFolder();

    Task<std::optional<QString>> read(QString key) override;
    Task<void> write(QString key, QString value) override;
    Task<void> remove(QString key) override;

private:
    QString pathFor(const QString& key) const;
    void ensureFolder() const;

    QString m_folder;
};

} // namespace zm
