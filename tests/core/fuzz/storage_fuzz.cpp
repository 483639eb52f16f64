// The documents the client stores for itself, as found on disk after a crash
// or a tampering: the first byte picks the stored session or the preferences
// file, the rest is the document. A session either reads back and survives
// being saved again, or is refused with FormatError; a preferences file
// never fails: its text members are the values, the rest is dropped, and a
// later write keeps them.
#include "core/storage/durable_id_store.h"
#include "core/storage/json_preferences_store.h"
#include "core/storage/session_store.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fuzz_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zm;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "storage_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void storedSession(const QByteArray& text) {
    test::FakeSecureStore secure;
    test::FakePreferencesStore prefs;
    SharedPrefsDurableIdStore ids(prefs);
    SessionStore store(secure, ids);
    secure.entries.insert(QStringLiteral("session"), QString::fromUtf8(text));
    std::optional<Session> session;
    try {
        session = test::await(store.session());
    } catch (const FormatError&) {
        return;
    }
    fuzz::invariant(session.has_value(), "a stored document is a session or refused");
    test::await(store.saveSession(*session));
    fuzz::invariant(test::await(store.session()) == session, "a saved session reads back");
}

// Every input writes and reads the file a few times: on a memory file system
// where there is one, so that the disk does not set the pace.
QString scratchTemplate() {
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString parent = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return parent + QStringLiteral("/storage_fuzz-XXXXXX");
}

void preferencesFile(const QByteArray& text) {
    static QTemporaryDir folder(scratchTemplate());
    const QString path = folder.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        fuzz::invariant(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                            file.write(text) == text.size(),
                        "the fixture file is written");
    }
    QMap<QString, QString> expected;
    if (const auto doc = json::tryParse(text); doc && doc->is_object())
        for (auto it = doc->begin(); it != doc->end(); ++it)
            if (it->is_string())
                expected.insert(json::toQString(it.key()), json::toQString(it->get<std::string>()));
    const auto matches = [&](PreferencesStore& store) {
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (test::await(store.getString(it.key())) != it.value())
                return false;
        return true;
    };
    JsonPreferencesStore store(path);
    fuzz::invariant(matches(store), "every text member is a value");
    const QString key = QStringLiteral("zm-fuzz-written");
    test::await(store.setString(key, QStringLiteral("1")));
    expected.insert(key, QStringLiteral("1"));
    JsonPreferencesStore reopened(path);
    fuzz::invariant(matches(reopened), "a write keeps what was there");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    application();
    const QByteArray document(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        storedSession(document);
    else
        preferencesFile(document);
    return 0;
}
