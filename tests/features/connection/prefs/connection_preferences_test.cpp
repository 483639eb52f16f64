/*
 * Checks the connection preferences at three levels: the value with its JSON document, the
 * controller on a scripted storage, and the path through a file-backed secure store. The
 * controller tests can park saves and loads in the script and let them finish one at a time, which
 * exposes the state between a setter's call and its stored result. The rule they share is that a
 * change is published after its save has succeeded, and each queued change builds on the outcome
 * of the one before. The storage tests open a second container on the same store, so values must
 * come back from the saved entry and not from a provider's cache.
 */
#include "core/providers/core_providers.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/owner_only.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "scripted_storage.h"
#include "tests/support/await.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;

namespace zm::connection {
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// type. With it, a failed comparison prints the JSON document instead of raw bytes.
void PrintTo(const ConnectionPreferences& value, std::ostream* out) {
    *out << json::dump(value.toJson()).toStdString();
}
} // namespace zm::connection

namespace {

using P = ProtocolPreference;
const ConnectionPreferences kDefaults;

// Starts from the defaults, so an expected value names only the fields that differ from them.
ConnectionPreferences prefs(ConnectionPreferences::Changes changes) {
    return kDefaults.copyWith(changes);
}

} // namespace

TEST(ConnectionPreferences, ProtocolsHaveTheirWireValuesAndLabels) {
    const std::vector<std::tuple<P, QString, QString>> expected = {
        {P::auto_, "AUTO", "自动选择"},           {P::vlessReality, "VLESS_REALITY", "VLESS · Reality"},
        {P::trojan, "TROJAN", "Trojan"},          {P::shadowsocks2022, "SS2022", "Shadowsocks 2022"},
        {P::wireguard, "WIREGUARD", "WireGuard"},
    };
    // This must be an ASSERT: the loop indexes kProtocolPreferences by the length of the expected
    // list and would read past the end of a shorter one. The order is part of the check.
    ASSERT_EQ(kProtocolPreferences.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [protocol, wireValue, labelText] = expected[i];
        EXPECT_EQ(kProtocolPreferences[i], protocol);
        EXPECT_EQ(wire(protocol), wireValue);
        EXPECT_EQ(label(protocol), labelText);
    }
}

TEST(ConnectionPreferences, DefaultsAndCopyWith) {
    EXPECT_EQ(kDefaults.protocol(), P::auto_);
    EXPECT_FALSE(kDefaults.reduceMotion());
    EXPECT_FALSE(kDefaults.autoConnect());
    EXPECT_TRUE(kDefaults.autoRecover());
    EXPECT_TRUE(kDefaults.leakProtect());
    const auto changed = kDefaults.copyWith({.protocol = P::trojan, .leakProtect = false});
    EXPECT_EQ(changed.protocol(), P::trojan);
    EXPECT_FALSE(changed.leakProtect());
    EXPECT_TRUE(changed.autoRecover());
    // An empty set of changes must return an equal value, because an unset field means keep and
    // not reset to the default.
    EXPECT_EQ(changed.copyWith({}), changed);
    EXPECT_NE(changed, kDefaults);
}

// Version, protocol and reduce_motion are required: if one is missing or wrong, the whole document
// gives the defaults. The other three flags fall back alone, so auto_recover "yes" becomes true
// while leak_protect false beside it is kept.
TEST(ConnectionPreferences, DecodeFallsBackWholeOrPerField) {
    struct Case {
        const char* what;
        std::optional<QString> text;
        ConnectionPreferences expected;
    };
    // Each field here is the opposite of its default or another choice, so a field that decoding
    // dropped would show.
    const QString full = R"({"version":1,"protocol":"WIREGUARD","reduce_motion":true,"auto_connect":true,)"
                         R"("auto_recover":false,"leak_protect":false})";
    const auto everything = prefs({.protocol = P::wireguard,
                                   .reduceMotion = true,
                                   .autoConnect = true,
                                   .autoRecover = false,
                                   .leakProtect = false});
    // The rows with a bad version, protocol or reduce_motion also carry a valid value that is not
    // the default, so a partial decode cannot pass for a full fallback. Version 1.0 is refused
    // although it equals 1 as a number.
    const std::vector<Case> cases = {
        {"full", full, everything},
        {"no entry", std::nullopt, kDefaults},
        {"not JSON", "{\"version\":1,", kDefaults},
        {"not an object", "[1]", kDefaults},
        {"SS2022", R"({"version":1,"protocol":"SS2022","reduce_motion":false})",
         prefs({.protocol = P::shadowsocks2022})},
        {"catalogue protocol name", R"({"version":1,"protocol":"SHADOWSOCKS_2022","reduce_motion":true})",
         kDefaults},
        {"protocol in lower case", R"({"version":1,"protocol":"trojan","reduce_motion":true})", kDefaults},
        {"protocol not text", R"({"version":1,"protocol":2,"reduce_motion":true})", kDefaults},
        {"no protocol", R"({"version":1,"reduce_motion":true})", kDefaults},
        {"version 1.0", R"({"version":1.0,"protocol":"TROJAN","reduce_motion":true})", kDefaults},
        {"version text", R"({"version":"1","protocol":"TROJAN","reduce_motion":true})", kDefaults},
        {"version 2", R"({"version":2,"protocol":"TROJAN","reduce_motion":true})", kDefaults},
        {"no reduce_motion", R"({"version":1,"protocol":"TROJAN","auto_connect":true})", kDefaults},
        {"reduce_motion not bool",
         R"({"version":1,"protocol":"TROJAN","reduce_motion":1,"auto_connect":true})", kDefaults},
        {"bad flags fall back one by one",
         R"({"version":1,"protocol":"TROJAN","reduce_motion":true,"auto_recover":"yes","leak_protect":false})",
         prefs({.protocol = P::trojan, .reduceMotion = true, .leakProtect = false})},
        {"flags of the wrong kind",
         R"({"version":1,"protocol":"AUTO","reduce_motion":false,"auto_connect":1,"auto_recover":null,"leak_protect":0})",
         kDefaults},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionPreferences::decode(c.text), c.expected) << c.what;

    // The length limit is checked before parsing.
    const QString atLimit = full + QString(ConnectionPreferences::kMaxDocumentLength - full.size(), ' ');
    EXPECT_EQ(ConnectionPreferences::decode(atLimit), everything);
    EXPECT_EQ(ConnectionPreferences::decode(atLimit + ' '), kDefaults);
}

// Compares the text itself, since comparing parsed objects would not notice a change in key order.
// The loop then checks that each protocol survives encoding and decoding.
TEST(ConnectionPreferences, DocumentKeepsItsKeyOrder) {
    EXPECT_EQ(json::dump(prefs({.protocol = P::shadowsocks2022, .autoConnect = true}).toJson()),
              R"({"version":1,"protocol":"SS2022","reduce_motion":false,"auto_connect":true,)"
              R"("auto_recover":true,"leak_protect":true})");
    for (const P protocol : kProtocolPreferences) {
        const auto value = prefs({.protocol = protocol, .reduceMotion = true, .autoRecover = false});
        EXPECT_EQ(ConnectionPreferences::decode(QString::fromUtf8(json::dump(value.toJson()))), value);
    }
}

namespace {

// Storage is declared before the container because members are initialised in that order and the
// override takes the pointer.
class ConnectionPreferencesControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedStorage<ConnectionPreferences>> storage =
        std::make_shared<ScriptedStorage<ConnectionPreferences>>();
    ProviderContainer container{{connectionPreferencesStoreProvider.overrideWithValue(storage)}};

    // Looked up on each call and not kept, since one test invalidates the provider midway.
    std::shared_ptr<ConnectionPreferencesController> controller() {
        return container.notifier(connectionPreferencesProvider);
    }
    AsyncValue<ConnectionPreferences> published() { return container.read(connectionPreferencesProvider); }
};

} // namespace

TEST_F(ConnectionPreferencesControllerTest, SettersWriteInCallOrderAndPublishOnlyWhatWasStored) {
    storage->holdSaves = true;
    auto first = start(controller()->setProtocol(P::wireguard));
    auto second = start(controller()->setLeakProtect(false));
    auto third = start(controller()->setAutoConnect(true));
    // All three setters have been called, but only the first save has reached the storage. The
    // others wait for it, and nothing is published yet.
    ASSERT_EQ(storage->saveCalls.size(), 1u);
    EXPECT_EQ(published().value(), kDefaults);

    storage->releaseOne();
    EXPECT_TRUE(first->succeeded());
    EXPECT_EQ(published().value(), prefs({.protocol = P::wireguard}));
    storage->releaseAll();
    EXPECT_TRUE(second->succeeded() && third->succeeded());
    // Each document contains the changes before it. If the setters had copied the value when they
    // were called, the second save would have lost WIREGUARD and the third leakProtect.
    EXPECT_EQ(storage->saveCalls,
              (std::vector{prefs({.protocol = P::wireguard}),
                           prefs({.protocol = P::wireguard, .leakProtect = false}),
                           prefs({.protocol = P::wireguard, .autoConnect = true, .leakProtect = false})}));
    EXPECT_EQ(published().value(), storage->stored);

    // Setting what is already set writes nothing.
    auto same = start(controller()->setAutoRecover(true));
    EXPECT_TRUE(same->succeeded());
    EXPECT_EQ(storage->saveCalls.size(), 3u);
}

TEST_F(ConnectionPreferencesControllerTest, AFailedWriteLeavesThePublishedValueAndTheNextSetterGoesOn) {
    // The number is the index of the save call, so the first save fails and the second goes
    // through.
    storage->refusedSaves = {0};
    auto refused = start(controller()->setReduceMotion(true));
    auto next = start(controller()->setAutoRecover(false));
    ASSERT_TRUE(refused->failed());
    EXPECT_TRUE(errorIs<StorageError>(refused->error));
    EXPECT_TRUE(next->succeeded());
    // The second ran on the unchanged value.
    EXPECT_EQ(published().value(), prefs({.autoRecover = false}));
    EXPECT_FALSE(container.read(reduceConnectionMotionProvider));
}

TEST_F(ConnectionPreferencesControllerTest, StepsOfAnOlderGenerationFailOrStopPublishing) {
    storage->holdSaves = true;
    auto writing = start(controller()->setProtocol(P::trojan));
    auto queued = start(controller()->setAutoConnect(true));
    ASSERT_EQ(storage->saveCalls.size(), 1u);

    // The settings screen's retry: a new build, a new generation.
    storage->stored = prefs({.reduceMotion = true});
    container.invalidate(connectionPreferencesProvider);
    EXPECT_EQ(published().value(), prefs({.reduceMotion = true}));
    storage->releaseAll();

    // The step already writing still writes, but does not publish.
    EXPECT_TRUE(writing->succeeded());
    // The late write replaces what the new build had loaded, so from here the stored and the
    // published value differ.
    EXPECT_EQ(storage->stored, prefs({.protocol = P::trojan}));
    EXPECT_EQ(published().value(), prefs({.reduceMotion = true}));
    // This step had not begun to write when the generation changed. It fails before touching the
    // storage, which is why the save count stays at 1.
    ASSERT_TRUE(queued->failed());
    try {
        // The error is held as an exception pointer, so it is rethrown to read its text. Any type
        // other than StateError escapes the catch and fails the test.
        std::rethrow_exception(queued->error);
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Preferences page has been disposed");
    }
    EXPECT_EQ(storage->saveCalls.size(), 1u);

    // The new generation takes changes again.
    auto fresh = start(controller()->setAutoConnect(true));
    storage->releaseAll();
    EXPECT_TRUE(fresh->succeeded());
    EXPECT_EQ(published().value(), prefs({.reduceMotion = true, .autoConnect = true}));
}

namespace {
// What a reader holding a Ref (the connection controller) gets when it awaits the preferences.
const AsyncProvider<ConnectionPreferences> awaitedByAReader{
    [](Ref& ref) { return loadedConnectionPreferences(ref); }};
} // namespace

// The two kinds of reader differ while the load is held: one that awaits the preferences stays
// loading, while the effective provider answers with the defaults at once. After the load both
// give the stored value.
TEST_F(ConnectionPreferencesControllerTest, ReadersGetTheDefaultsWhileLoadingAndTheStoredValueAfter) {
    storage->holdLoads = true;
    storage->stored = prefs({.protocol = P::wireguard, .reduceMotion = true, .leakProtect = false});
    EXPECT_TRUE(container.read(awaitedByAReader).isLoading());
    EXPECT_TRUE(published().isLoading());
    EXPECT_EQ(container.read(effectiveConnectionPreferencesProvider), kDefaults);
    EXPECT_FALSE(container.read(reduceConnectionMotionProvider));

    storage->releaseOne();
    EXPECT_EQ(container.read(awaitedByAReader).value(), storage->stored);
    EXPECT_EQ(container.read(effectiveConnectionPreferencesProvider), storage->stored);
    EXPECT_TRUE(container.read(reduceConnectionMotionProvider));
}

TEST_F(ConnectionPreferencesControllerTest, AReadErrorIsTheErrorStateButReadersGetTheDefaults) {
    storage->loadError = std::make_exception_ptr(StorageError("read refused"));
    // Not the defaults, so a reader that took the stored value despite the error would be noticed.
    storage->stored = prefs({.reduceMotion = true, .leakProtect = false});
    EXPECT_TRUE(published().hasError());
    EXPECT_EQ(container.read(awaitedByAReader).value(), kDefaults);
    EXPECT_EQ(container.read(effectiveConnectionPreferencesProvider), kDefaults);
    EXPECT_FALSE(container.read(reduceConnectionMotionProvider));

    // With no loaded value to build on, the setter fails with a StorageError and saves nothing.
    // Otherwise it could replace an unread entry with the defaults plus one change.
    auto change = start(controller()->setLeakProtect(false));
    ASSERT_TRUE(change->failed());
    EXPECT_TRUE(errorIs<StorageError>(change->error));
    EXPECT_TRUE(storage->saveCalls.empty());
}

TEST(ConnectionPreferencesStorage, RoundTripThroughTheSecureStore) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto secure = std::make_shared<FileSecureStore>(folder.path() + "/secure");
    {
        // The inner scope destroys this container before the entry is inspected. Each setter is
        // awaited, so both writes have finished by then.
        ProviderContainer container{{secureStoreProvider.overrideWithValue(secure)}};
        EXPECT_EQ(zm::test::await(container.future(connectionPreferencesProvider)), kDefaults);
        const auto controller = container.notifier(connectionPreferencesProvider);
        zm::test::await(controller->setProtocol(P::vlessReality));
        zm::test::await(controller->setLeakProtect(false));
    }
    EXPECT_EQ(zm::test::await(secure->read(ConnectionPreferences::kStorageKey)),
              QString(R"({"version":1,"protocol":"VLESS_REALITY","reduce_motion":false,"auto_connect":false,)"
                      R"("auto_recover":true,"leak_protect":false})"));
    // A new container has no cached value, so this read has to decode the entry written above.
    ProviderContainer container{{secureStoreProvider.overrideWithValue(secure)}};
    EXPECT_EQ(zm::test::await(container.future(connectionPreferencesProvider)),
              prefs({.protocol = P::vlessReality, .leakProtect = false}));
}

TEST(ConnectionPreferencesStorage, ADamagedEntryGivesTheDefaultsAndIsWrittenAnew) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto secure = std::make_shared<FileSecureStore>(folder.path() + "/secure");
    // Creates the entry so that its file exists and can be enlarged below. The test relies on the
    // store's file naming: the key's bytes in hex, followed by .entry.
    zm::test::await(secure->write(ConnectionPreferences::kStorageKey, QStringLiteral("{}")));
    // Larger than any document of ours: the store refuses it unread.
    QFile entry(folder.path() + "/secure/" +
                QString::fromLatin1(QByteArray(ConnectionPreferences::kStorageKey).toHex()) + ".entry");
    ASSERT_TRUE(entry.resize(kStoredDocumentLimit + 1));

    ProviderContainer container{{secureStoreProvider.overrideWithValue(secure)}};
    EXPECT_EQ(zm::test::await(container.future(connectionPreferencesProvider)), kDefaults);
    // Unlike after a read error, the setter works here: a damaged entry counts as no entry and may
    // be overwritten. The small size afterwards shows that the oversized file was replaced, and
    // the second container that the new content is readable.
    zm::test::await(container.notifier(connectionPreferencesProvider)->setLeakProtect(false));
    EXPECT_LT(entry.size(), 200);
    ProviderContainer again{{secureStoreProvider.overrideWithValue(secure)}};
    EXPECT_EQ(zm::test::await(again.future(connectionPreferencesProvider)), prefs({.leakProtect = false}));
}
