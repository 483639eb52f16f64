/*
 * Exercises the favourites and recents value, its JSON document and the controller that persists
 * it. The first tests treat the value as immutable: each change returns a new value, which is
 * compared as a whole. The controller tests put a ScriptedStorage into the container, start
 * changes without awaiting them, then release held loads and saves to see the order of writes and
 * publications. The last test goes through a file-backed store, ends one container and reads the
 * entry back in another.
 */
#include "core/providers/core_providers.h"
#include "core/storage/file_secure_store.h"
#include "features/connection/prefs/node_shortcuts_controller.h"
#include "scripted_storage.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;

namespace zm::connection {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// NodeShortcuts. A failed comparison then prints the JSON of both values.
void PrintTo(const NodeShortcuts& value, std::ostream* out) {
    *out << json::dump(value.toJson()).toStdString();
}
} // namespace zm::connection

namespace {

// Favourites in the order given, recents newest first.
NodeShortcuts shortcuts(const QStringList& favorites, const QStringList& recents = {}) {
    NodeShortcuts value;
    // Each id is toggled on starting from an empty value, so a repeated id would switch itself off
    // again.
    for (const QString& id : favorites)
        value = value.toggleFavorite(id);
    // Recording puts an id in front, so the list is walked from its end: for {"a", "b", "c"}, c is
    // recorded first and a last, which leaves a at the head.
    for (auto it = recents.rbegin(); it != recents.rend(); ++it)
        value = value.recordRecent(*it);
    return value;
}

QStringList numbered(int count, const QString& prefix = QStringLiteral("n")) {
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids.append(prefix + QString::number(i));
    return ids;
}

} // namespace

TEST(NodeShortcuts, FavouritesToggleWithinTheLimit) {
    const NodeShortcuts start = shortcuts({"1", "2", "3"}, {"9"});
    EXPECT_EQ(start.toggleFavorite("2").favorites(), QStringList({"1", "3"}));
    // Switching a favourite off and on does not restore its place: 2 comes back at the end.
    EXPECT_EQ(start.toggleFavorite("2").toggleFavorite("2").favorites(), QStringList({"1", "3", "2"}));
    EXPECT_EQ(start.toggleFavorite("e4").recents(), QStringList({"9"}));
    // An id that is empty, holds a space, has 41 characters or a non-ASCII letter leaves the value
    // as it was, with no error raised.
    for (const QString& bad : {QString(), QString("a b"), QString(41, 'x'), QString("é")})
        EXPECT_EQ(start.toggleFavorite(bad), start) << bad.toStdString();

    const NodeShortcuts full = shortcuts(numbered(50));
    // At 50 favourites a new id is refused instead of pushing out an old one. Removal still works
    // on a full list, and the slot freed by n7 is what lets w51 in.
    EXPECT_EQ(full.toggleFavorite("w51"), full);
    const NodeShortcuts roomMade = full.toggleFavorite("n7").toggleFavorite("w51");
    EXPECT_EQ(roomMade.favorites().size(), 50);
    EXPECT_EQ(roomMade.favorites().last(), "w51");
    EXPECT_FALSE(roomMade.favorites().contains("n7"));
}

TEST(NodeShortcuts, RecentsKeepTheNewestFiveOnce) {
    const NodeShortcuts start = shortcuts({"1"}, {"a", "b", "c"});
    // a is already the newest, so the result equals the start. The controller skips the write for
    // such an equal value.
    EXPECT_EQ(start.recordRecent("a"), start);
    // A known id moves to the front instead of appearing twice.
    EXPECT_EQ(start.recordRecent("c").recents(), QStringList({"c", "a", "b"}));
    const NodeShortcuts five = shortcuts({}, numbered(5));
    // The sixth id pushes out the oldest one, n5.
    EXPECT_EQ(five.recordRecent("x").recents(), QStringList({"x", "n1", "n2", "n3", "n4"}));
    EXPECT_EQ(start.recordRecent("x").favorites(), QStringList({"1"}));
    EXPECT_EQ(start.recordRecent(QString(41, 'x')), start);
}

TEST(NodeShortcuts, DecodeAcceptsOnlyAWholeConsistentDocument) {
    // The separator carries the inner quotes and the outer ones are added at the ends, so the text
    // fits straight between the brackets of a JSON array.
    const QString fifty = QStringLiteral("\"") + numbered(50).join("\",\"") + "\"";
    const QString fiftyOne = QStringLiteral("\"") + numbered(51).join("\",\"") + "\"";
    const QString longId(41, 'x');
    struct Case {
        const char* what;
        std::optional<QString> text;
        NodeShortcuts expected;
    };
    // The id 1 stands in both lists on purpose: duplicates are refused within one list, not across
    // the two.
    const NodeShortcuts good = shortcuts({"1", "e2"}, {"w3", "1"});
    // A refused document must give the empty value, never a partial one. Several bad cases carry
    // an otherwise valid id, so keeping the readable half would show up as a difference.
    const std::vector<Case> cases = {
        {"valid", R"({"version":1,"favorites":["1","e2"],"recents":["w3","1"]})", good},
        {"version 1.0", R"({"version":1.0,"favorites":["1","e2"],"recents":["w3","1"]})", good},
        {"extra keys ignored", R"({"recents":["w3","1"],"x":0,"favorites":["1","e2"],"version":1})", good},
        {"50 favourites", QStringLiteral(R"({"version":1,"favorites":[%1],"recents":[]})").arg(fifty),
         shortcuts(numbered(50))},
        {"no entry", std::nullopt, {}},
        {"not JSON", "{", {}},
        {"not an object", "[]", {}},
        {"version 2", R"({"version":2,"favorites":[],"recents":["1"]})", {}},
        {"version text", R"({"version":"1","favorites":[],"recents":["1"]})", {}},
        {"version true", R"({"version":true,"favorites":[],"recents":["1"]})", {}},
        {"no version", R"({"favorites":[],"recents":["1"]})", {}},
        {"recents missing", R"({"version":1,"favorites":["1"]})", {}},
        {"favourites not a list", R"({"version":1,"favorites":"1","recents":[]})", {}},
        {"duplicate favourite", R"({"version":1,"favorites":["1","1"],"recents":[]})", {}},
        {"duplicate recent", R"({"version":1,"favorites":[],"recents":["2","2"]})", {}},
        {"41-character favourite",
         QStringLiteral(R"({"version":1,"favorites":["%1"],"recents":[]})").arg(longId),
         {}},
        {"non-text id", R"({"version":1,"favorites":[1],"recents":[]})", {}},
        {"6 recents", R"({"version":1,"favorites":[],"recents":["1","2","3","4","5","6"]})", {}},
        {"51 favourites", QStringLiteral(R"({"version":1,"favorites":[%1],"recents":[]})").arg(fiftyOne), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NodeShortcuts::decode(c.text), c.expected) << c.what;

    // The length limit is checked before parsing: padding makes no difference to JSON.
    const QString body = R"({"version":1,"favorites":["1"],"recents":[]})";
    // Pads the text to exactly kMaxDocumentLength characters, the longest still accepted; one more
    // space turns the result into the empty value.
    const QString atLimit = body + QString(NodeShortcuts::kMaxDocumentLength - body.size(), ' ');
    EXPECT_EQ(NodeShortcuts::decode(atLimit), shortcuts({"1"}));
    EXPECT_EQ(NodeShortcuts::decode(atLimit + ' '), NodeShortcuts());
}

TEST(NodeShortcuts, DocumentKeepsItsKeyOrder) {
    // Compares the dumped text, not parsed JSON, so a change in key order or spacing fails here
    // even though decode would still accept it.
    EXPECT_EQ(json::dump(shortcuts({"2", "1"}, {"e5"}).toJson()),
              R"({"version":1,"favorites":["2","1"],"recents":["e5"]})");
    EXPECT_EQ(json::dump(NodeShortcuts().toJson()), R"({"version":1,"favorites":[],"recents":[]})");
}

namespace {

class NodeShortcutsControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedStorage<NodeShortcuts>> storage =
        std::make_shared<ScriptedStorage<NodeShortcuts>>();
    // Declared after storage, because its initializer passes that pointer on. Tests set the
    // storage flags before they first ask for the controller, as that is when the load begins.
    ProviderContainer container{{nodeShortcutsStoreProvider.overrideWithValue(storage)}};

    std::shared_ptr<NodeShortcutsController> controller() {
        return container.notifier(nodeShortcutsProvider);
    }
    AsyncValue<NodeShortcuts> published() { return container.read(nodeShortcutsProvider); }
};

} // namespace

TEST_F(NodeShortcutsControllerTest, ChangesWaitForTheLoadAndApplyInCallOrder) {
    storage->stored = shortcuts({"1"});
    storage->holdLoads = true;
    storage->holdSaves = true;
    // All three changes start while the load is held. Each must build on the result of the one
    // before, not on the value current at its call: the last one removes 1 from a list that
    // already holds 2.
    auto first = start(controller()->toggleFavorite("2"));
    auto second = start(controller()->recordRecent("2"));
    auto third = start(controller()->toggleFavorite("1"));
    EXPECT_TRUE(published().isLoading());
    storage->releaseOne(); // the load
    EXPECT_EQ(published().value(), shortcuts({"1"}));
    // Only the first change has reached the storage; the other two queue behind its held save.
    ASSERT_EQ(storage->saveCalls.size(), 1u);

    // Each value is written before anyone sees it.
    storage->releaseOne();
    EXPECT_TRUE(first->succeeded());
    EXPECT_EQ(published().value(), shortcuts({"1", "2"}));
    // Letting the second save go makes the third one add a gate of its own, which the same loop
    // then releases.
    storage->releaseAll();
    EXPECT_TRUE(second->succeeded() && third->succeeded());
    EXPECT_EQ(storage->saveCalls,
              (std::vector{shortcuts({"1", "2"}), shortcuts({"1", "2"}, {"2"}), shortcuts({"2"}, {"2"})}));
    EXPECT_EQ(published().value(), shortcuts({"2"}, {"2"}));
}

TEST_F(NodeShortcutsControllerTest, AFailedWriteFailsItsCallerOnlyAndKeepsThePublishedValue) {
    // Save call 0 is refused. The second change then starts from the empty published value, so it
    // ends with {"2"} and not {"1", "2"}.
    storage->refusedSaves = {0};
    auto refused = start(controller()->toggleFavorite("1"));
    auto next = start(controller()->toggleFavorite("2"));
    ASSERT_TRUE(refused->failed());
    EXPECT_TRUE(errorIs<StorageError>(refused->error));
    EXPECT_TRUE(next->succeeded());
    EXPECT_EQ(published().value(), shortcuts({"2"}));

    // No change, no write.
    auto same = start(controller()->recordRecent("7"));
    // Counted after the first record of 7, so the repeated call must add nothing.
    const auto writes = storage->saveCalls.size();
    auto again = start(controller()->recordRecent("7"));
    EXPECT_TRUE(same->succeeded() && again->succeeded());
    EXPECT_EQ(storage->saveCalls.size(), writes);
}

TEST_F(NodeShortcutsControllerTest, AFailedLoadFailsTheChange) {
    // With the load failed there is no known value to change. The change gets the load's error and
    // nothing is saved, so an entry that could not be read is not overwritten.
    storage->loadError = std::make_exception_ptr(StorageError("read refused"));
    auto change = start(controller()->toggleFavorite("1"));
    EXPECT_TRUE(published().hasError());
    ASSERT_TRUE(change->failed());
    EXPECT_TRUE(errorIs<StorageError>(change->error));
    EXPECT_TRUE(storage->saveCalls.empty());
}

TEST(NodeShortcutsStorage, RoundTripThroughTheSecureStore) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto secure = std::make_shared<FileSecureStore>(folder.path() + "/secure");
    {
        // This scope ends the first container before the second is built, so the value read there
        // has to come through the secure store and not from a live controller.
        ProviderContainer container{{secureStoreProvider.overrideWithValue(secure)}};
        const auto controller = container.notifier(nodeShortcutsProvider);
        zm::test::await(controller->toggleFavorite("e12"));
        zm::test::await(controller->recordRecent("w3"));
    }
    EXPECT_EQ(zm::test::await(secure->read(NodeShortcuts::kStorageKey)),
              QString(R"({"version":1,"favorites":["e12"],"recents":["w3"]})"));
    ProviderContainer container{{secureStoreProvider.overrideWithValue(secure)}};
    EXPECT_EQ(zm::test::await(container.future(nodeShortcutsProvider)), shortcuts({"e12"}, {"w3"}));

    // A damaged entry reads as the empty value.
    zm::test::FakeSecureStore fake;
    // The repeated favourite makes decode refuse the document; load still completes normally
    // instead of throwing.
    fake.entries[NodeShortcuts::kStorageKey] = R"({"version":1,"favorites":["1","1"],"recents":[]})";
    SecureNodeShortcutsStorage damaged(fake);
    EXPECT_EQ(zm::test::await(damaged.load()), NodeShortcuts());
}
