/*
 * Runs the storage classes against real files in temporary folders and checks what ends up on
 * disk: names, permission bits, contents and leftovers. The usual pattern is to write through a
 * store, change or damage its file directly, then read it back, often through a new object so that
 * a value held in memory cannot pass for a saved one. Oversized secure entries are reported with
 * StorageError, while damaged preferences read as empty and can be written again. The full-disk
 * test depends on its order: the old documents are saved before the disk is filled.
 */
#include "core/storage/durable_id_store.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/json_preferences_store.h"
#include "core/storage/owner_only.h"
#include "core/storage/session_store.h"
#include "tests/support/await.h"
#include "tests/support/deep_json.h"
#include "tests/support/fake_stores.h"
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zm;
using zm::test::await;

namespace {
// Gives the nine permission bits, or 0xFFFF if stat fails. The mask keeps real modes at or below
// 0777, so a missing file cannot be mistaken for one with the expected mode.
unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

// Grows the file to `size` without writing (a sparse file): a store that read
// a terabyte whole would never get through it.
void growSparse(const QString& path, qint64 size) {
    // ReadWrite keeps the bytes already there, where WriteOnly alone would truncate them. A failed
    // ASSERT returns from this helper only, and the calling test goes on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));
}

// The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
constexpr qint64 kTerabyte = qint64(1) << 40;
} // namespace

TEST(FileSecureStore, OwnerOnlyFilesWhoseNamesCannotEscapeTheFolder) {
    QTemporaryDir root;
    const QString folder = root.path() + "/secure";
    FileSecureStore store(folder);
    EXPECT_FALSE(await(store.read("missing")).has_value());
    // Taken as a path, this key would climb out of the folder. It must still work as a plain key,
    // so it is read back below under the same spelling.
    await(store.write("../../etc/passwd", "v1"));
    await(store.write("session", "会话"));
    EXPECT_EQ(await(store.read("../../etc/passwd")), "v1");
    EXPECT_EQ(await(store.read("session")), "会话");

    EXPECT_EQ(modeOf(folder), 0700u);
    const auto files = QDir(folder).entryInfoList(QDir::Files);
    // Two writes give two files: the read of the missing key has created none, and the key with
    // slashes has become a file directly in the folder.
    ASSERT_EQ(files.size(), 2);
    for (const auto& f : files) {
        EXPECT_EQ(f.absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(modeOf(f.absoluteFilePath()), 0600u);
    }
    await(store.remove("session"));
    EXPECT_FALSE(await(store.read("session")).has_value());
}

TEST(FileSecureStore, RefusesAFolderThatIsALink) {
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/elsewhere");
    // The link leads to a real directory, so a store that followed it could write there. The
    // refusal has to come from the folder being a link.
    QFile::link(root.path() + "/elsewhere", root.path() + "/secure");
    FileSecureStore store(root.path() + "/secure");
    EXPECT_THROW(await(store.write("k", "v")), StorageError);
}

TEST(JsonPreferencesStore, PersistsAtomicallyAndTreatsADamagedFileAsEmpty) {
    QTemporaryDir root;
    // The parent folder does not exist yet, so the first change also has to create it.
    const QString path = root.path() + "/ZomelVPN/preferences.json";
    {
        JsonPreferencesStore prefs(path);
        await(prefs.setString("selected_node_id_v1", "n-1"));
        await(prefs.setString("device_uid", "u"));
        // Set and then removed through the same object: the second object below shows that the
        // removal reached the file too.
        await(prefs.remove("device_uid"));
    }
    JsonPreferencesStore reread(path);
    EXPECT_EQ(await(reread.getString("selected_node_id_v1")), "n-1");
    EXPECT_FALSE(await(reread.getString("device_uid")).has_value());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    JsonPreferencesStore damaged(path);
    EXPECT_FALSE(await(damaged.getString("selected_node_id_v1")).has_value());
    // Damage must not block later changes: this write replaces the broken text, and a new object
    // then reads the value.
    await(damaged.setString("k", "v"));
    EXPECT_EQ(await(JsonPreferencesStore(path).getString("k")), "v");

    // A damaged file nested too deep must not crash every start either.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(test::deepJson(100'000));
    f.close();
    EXPECT_FALSE(await(JsonPreferencesStore(path).getString("k")).has_value());
}

TEST(StoredDocuments, AboveTheBoundTheyAreDamagedWithoutBeingRead) {
    QTemporaryDir root;
    const QString folder = root.path() + "/secure";
    // Repeats the store's file naming, the hex of the key's bytes: "k" is byte 0x6b, so its file
    // is "6b.entry". If the naming changed, the growth below would touch a file the store does not
    // read.
    const auto entryFile = [&](const char* key) {
        return folder + "/" + QString::fromLatin1(QByteArray(key).toHex()) + ".entry";
    };
    FileSecureStore secure(folder);
    test::FakePreferencesStore prefs;
    SharedPrefsDurableIdStore ids(prefs);

    // At the bound an entry still reads; one byte more is damaged.
    await(secure.write("k", QString(kStoredDocumentLimit, 'x')));
    // Each 'x' is one byte in UTF-8, so here the number of characters equals the number of bytes
    // the limit is compared with.
    EXPECT_EQ(await(secure.read("k"))->size(), kStoredDocumentLimit);
    growSparse(entryFile("k"), kStoredDocumentLimit + 1);
    EXPECT_THROW(await(secure.read("k")), StorageError);
    growSparse(entryFile("k"), kTerabyte);
    EXPECT_THROW(await(secure.read("k")), StorageError);

    // A session entry that cannot be read fails the session until a sign-out
    // deletes it.
    await(secure.write("session", test::storedSession()));
    growSparse(entryFile("session"), kTerabyte);
    SessionStore sessions(secure, ids);
    EXPECT_THROW(await(sessions.session()), StorageError);
    // Asked twice because the failure must not be remembered as "no session", which would look
    // like a sign-out.
    EXPECT_THROW(await(sessions.session()), StorageError);
    // Clearing has to work without reading the entry first, since reading it fails.
    await(sessions.clearSession());
    EXPECT_FALSE(await(sessions.session()).has_value());

    // Preferences read as empty, and the next change writes a sound file.
    const QString path = root.path() + "/preferences.json";
    await(JsonPreferencesStore(path).setString("device_uid", "u"));
    growSparse(path, kTerabyte);
    JsonPreferencesStore damaged(path);
    EXPECT_FALSE(await(damaged.getString("device_uid")).has_value());
    await(damaged.setString("k", "v"));
    EXPECT_EQ(await(JsonPreferencesStore(path).getString("k")), "v");
    // A small size shows that the terabyte file was replaced, not written over at its start with
    // the rest left behind.
    EXPECT_LT(QFileInfo(path).size(), 100);
}

// On a file system that is full, a write fails to the caller and the stored
// document stays as it was: never an empty file in its place.
TEST(StoredDocuments, AFullDiskFailsTheWriteAndKeepsTheOldDocument) {
    test::FullDisk disk;
    ZM_REQUIRE_FULL_DISK(disk);
    const QString secureFolder = disk.path() + "/secure";
    const QString prefsPath = disk.path() + "/preferences.json";
    FileSecureStore secure(secureFolder);
    JsonPreferencesStore prefs(prefsPath);
    test::FakePreferencesStore idPrefs;
    SharedPrefsDurableIdStore ids(idPrefs);
    SessionStore sessions(secure, ids);
    const Session before{"A1", "D1", "access-1", "refresh-1", "INV"};
    await(sessions.saveSession(before));
    await(secure.write("connection_preferences_v1", "{\"version\":1}"));
    await(prefs.setString("selected_node_id_v1", "jp-7"));
    // Built by hand in the store's naming scheme, for a file written with writeOwnerOnlyFile
    // directly. That function reports failure by returning false, where the stores throw.
    const QString plain = secureFolder + "/" + QString::fromLatin1(QByteArray("plain").toHex()) + ".entry";
    ASSERT_TRUE(writeOwnerOnlyFile(plain, "old"));
    // Hidden files are listed as well, so a temporary file whose name starts with a dot would show
    // up in the comparison at the end.
    const auto filesBefore = QDir(secureFolder).entryList(QDir::Files | QDir::Hidden);
    // Must follow the saves and the listing above: from here on new data has no room.
    ASSERT_TRUE(disk.fill());

    EXPECT_FALSE(writeOwnerOnlyFile(plain, "new"));
    EXPECT_THROW(await(secure.write("connection_preferences_v1", "{\"version\":1,\"x\":2}")), StorageError);
    EXPECT_THROW(await(sessions.saveSession(Session{"A1", "D1", "access-2", "refresh-2", "INV"})),
                 StorageError);
    EXPECT_THROW(await(prefs.setString("selected_node_id_v1", "us-1")), StorageError);

    QFile old(plain);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_EQ(await(secure.read("connection_preferences_v1")), "{\"version\":1}");
    EXPECT_EQ(await(sessions.session()), before);
    // The object whose write failed must still answer "jp-7", not the "us-1" it could not save.
    // The next line asks a new object, which has just the file to go by.
    EXPECT_EQ(await(prefs.getString("selected_node_id_v1")), "jp-7");
    EXPECT_EQ(await(JsonPreferencesStore(prefsPath).getString("selected_node_id_v1")), "jp-7");
    // No temporary file is left to take the space.
    EXPECT_EQ(QDir(secureFolder).entryList(QDir::Files | QDir::Hidden), filesBefore);
}
