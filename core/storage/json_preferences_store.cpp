/*
 * Keeps text preferences in a map in memory and mirrors the map to one JSON file. The first read
 * or change loads the file, and later calls work on the map alone, so changes made to the file
 * from elsewhere are not seen. A change goes into the map first, then the whole map is written,
 * and a failed write undoes the change before the error reaches the caller.
 */
#include "core/storage/json_preferences_store.h"

#include "core/json/json.h"
#include "core/storage/owner_only.h"
#include "core/storage/secure_store.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>

namespace zm {

JsonPreferencesStore::JsonPreferencesStore(QString filePath)
    : m_path(std::move(filePath)) {}

QString JsonPreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZomelVPN/preferences.json");
}

void JsonPreferencesStore::load() {
    if (m_loaded)
        return;
    // Set before reading, so a file that is missing, too large or damaged is tried once and the
    // map then stays empty.
    m_loaded = true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<QByteArray> content = readStoredDocument(file);
    if (!content)
        return;
    const auto doc = json::tryParse(*content);
    if (!doc || !doc->is_object())
        return;
    // Values that are not texts are skipped: {"a":"x","b":1} loads only a.
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it->is_string())
            m_values.insert(json::toQString(it.key()), json::toQString(it->get<std::string>()));
}

void JsonPreferencesStore::save() const {
    json::Json doc = json::Json::object();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        doc[json::toStd(it.key())] = json::toStd(it.value());
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folder comes first, because the temporary file is created inside it.
    if (!makeOwnerOnlyFolder(folder) || !writeOwnerOnlyFile(m_path, json::dump(doc)))
        throw StorageError("preferences write failed");
}

Task<std::optional<QString>> JsonPreferencesStore::getString(QString key) {
    load();
    if (auto it = m_values.constFind(key); it != m_values.cend())
        co_return QString(*it); // a copy: QCoro moves from lvalues it returns
    co_return std::nullopt;
}

Task<void> JsonPreferencesStore::setString(QString key, QString value) {
    load();
    const auto previous = m_values.value(key);
    // An absent key and a stored empty text both give an empty previous value; this flag tells
    // them apart for the undo.
    const bool existed = m_values.contains(key);
    m_values.insert(key, value);
    try {
        save();
    } catch (...) {
        // Keep memory and file in agreement when the write fails.
        if (existed)
            m_values.insert(key, previous);
        else
            m_values.remove(key);
        throw;
    }
    co_return;
}

Task<void> JsonPreferencesStore::remove(QString key) {
    load();
    if (!m_values.contains(key))
        co_return;
    const auto previous = m_values.take(key);
    try {
        save();
    } catch (...) {
        m_values.insert(key, previous);
        throw;
    }
    co_return;
}

} // namespace zm
