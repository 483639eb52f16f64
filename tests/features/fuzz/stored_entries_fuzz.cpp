// The small entries this device keeps in its secure store, as found after a
// crash or a tampering: the first byte picks the entry, the rest is its text.
// The line shortcuts and the connection preferences always read (damage
// gives the empty value or the defaults), keep their limits and survive
// being saved and read again; the device key is kept when it is a valid key
// and replaced by one otherwise, and signs either way.
#include "core/security/p256_key.h"
#include "core/security/software_device_key.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/connection/prefs/line_id.h"
#include "features/connection/prefs/node_shortcuts.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fuzz_check.h"

#include <QCoreApplication>
#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace zm;
using namespace zm::connection;
using zm::fuzz::invariant;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "stored_entries_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Reads the entry, saves what it read and reads that again.
template <typename T> T storedTwice(const QString& text) {
    test::FakeSecureStore store;
    store.entries.insert(QString::fromLatin1(T::kStorageKey), text);
    SecureDocumentStorage<T> storage(store);
    const T first = test::await(storage.load());
    invariant(first == T::decode(text), "the store reads what decode gives");
    test::await(storage.save(first));
    invariant(test::await(storage.load()) == first, "a saved entry reads back");
    return first;
}

bool distinctStorableIds(const QStringList& ids) {
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!isStorableLineId(id) || seen.contains(id))
            return false;
        seen.insert(id);
    }
    return true;
}

void shortcuts(const QString& text) {
    const NodeShortcuts value = storedTwice<NodeShortcuts>(text);
    invariant(value.favorites().size() <= NodeShortcuts::kMaxFavorites &&
                  value.recents().size() <= NodeShortcuts::kMaxRecents,
              "list limits");
    invariant(distinctStorableIds(value.favorites()) && distinctStorableIds(value.recents()),
              "distinct storable ids");
}

void preferences(const QString& text) {
    storedTwice<ConnectionPreferences>(text);
}

void deviceKey(const QString& text) {
    const QString entry = QString::fromLatin1(SoftwareDeviceKey::kStoreKey);
    test::FakeSecureStore store;
    store.entries.insert(entry, text);
    const bool valid = P256Key::fromHex(text).has_value();
    SoftwareDeviceKey key(store);
    const QString publicKey = test::await(key.publicKeySpkiBase64());
    invariant(!test::await(key.signDigest(QByteArray(32, '\x5a'))).isEmpty(), "a signature");
    const QString kept = store.entries.value(entry);
    invariant(valid ? kept == text : P256Key::fromHex(kept).has_value(),
              "a valid key kept, another replaced");
    SoftwareDeviceKey again(store);
    invariant(test::await(again.publicKeySpkiBase64()) == publicKey, "the stored key reads back");
}

using Reader = void (*)(const QString&);
const Reader kReaders[] = {shortcuts, preferences, deviceKey};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    application();
    kReaders[data[0] % std::size(kReaders)](
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
