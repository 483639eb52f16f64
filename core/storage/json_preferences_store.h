#pragma once

#include "core/storage/preferences_store.h"

#include <QMap>

namespace zm {

// Preferences as one JSON object of text values in a file, rewritten
// atomically on every change. A damaged file, or one above
// kStoredDocumentLimit, reads as empty.
class JsonPreferencesStore final : public PreferencesStore {
public:
    explicit JsonPreferencesStore(QString filePath);

    // The default file: "ZomelVPN/preferences.json" under the user's data folder.
    static QString defaultPath();

    Task<std::optional<QString>> getString(QString key) override;
    Task<void> setString(QString key, QString value) override;
    Task<void> remove(QString key) override;

private:
    void load();
    void save() const;

    QString m_path;
    bool m_loaded = false;
    QMap<QString, QString> m_values;
};

} // namespace zm
